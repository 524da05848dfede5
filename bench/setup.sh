# Shared set-up of the end-to-end benchmarks, sourced by them after they set
# ROOT, BUILD_DIR, BUILD and OFFERINGS (it sets BIN, EMU and ZOLT from BUILD): starts the emulator over HTTPS
# with the seeded data plus one catalog "Bench Catalog" of OFFERINGS offerings
# (with CATALOGS=N above 1: instead of the seeded catalogs, N catalogs "Bench
# Catalog 01" to "Bench Catalog N" of OFFERINGS offerings each, numbered with
# at least two digits and as many as N has; with PUBLISH_ALL=1 every version
# of the benchmark's catalogs is published to the public; EMULATOR_OPTS
# adds options to the emulator, and every request is logged to
# $WORK/requests.log),
# signs in through the development host, and sets WORK, URL, ENDPOINT, CERT,
# CATALOG_ID, CATALOG_NAME, HEADERS (the plug-in's request headers for curl),
# CURL, LIST_URL and OFFERINGS_URL. The emulator is stopped and WORK removed
# when the benchmark exits.
BIN="$BUILD/orbisel"
EMU="$BUILD/kantile-emulator"
ZOLT="$BUILD/zoltcloud"
for exe in "$BIN" "$EMU" "$ZOLT"; do
  [ -x "$exe" ] || { echo "missing: $exe (cmake --build $BUILD_DIR --target orbisel kantile-emulator zoltcloud)" >&2; exit 1; }
done

WORK=$(mktemp -d)
EMU_PID=""
stop_emulator() {
  if [ -n "$EMU_PID" ]; then
    kill "$EMU_PID" 2>/dev/null || true
    wait "$EMU_PID" 2>/dev/null || true
    EMU_PID=""
  fi
}
trap 'stop_emulator; rm -rf "$WORK"' EXIT

# Starts the emulator with the given options and sets URL to the address it
# prints once it accepts connections.
start_emulator() {
  "$EMU" --listen 127.0.0.1:0 "$@" >"$WORK/emulator.out" 2>"$WORK/emulator.err" &
  EMU_PID=$!
  URL=""
  for _ in $(seq 300); do
    URL=$(head -n1 "$WORK/emulator.out" 2>/dev/null || true)
    [ -n "$URL" ] && return 0
    kill -0 "$EMU_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the emulator did not start:" >&2
  cat "$WORK/emulator.err" >&2
  exit 1
}

# The seeded data set, saved by a clean stop, plus the benchmark's catalogs:
# copies of the seeded catalog's offerings in turn, each with its own IDs,
# labels and version locators.
start_emulator --state "$WORK/seed.json"
stop_emulator
CATALOGS=${CATALOGS:-1}
# The catalogs' numbers all have the same width, so that no label holds
# another one (a name matches every catalog whose label contains it).
LABEL_DIGITS=$((${#CATALOGS} > 2 ? ${#CATALOGS} : 2))
if [ "$CATALOGS" -gt 1 ]; then
  CATALOG_ID=b3e7c0de-0000-4000-8000-000000000000
  CATALOG_NAME="Bench Catalog $(printf '%0*d' "$LABEL_DIGITS" 1)"
else
  CATALOG_ID=b3e7c0de-0000-4000-8000-00000000b3e7
  CATALOG_NAME="Bench Catalog"
fi
jq --argjson n "$OFFERINGS" --argjson count "$CATALOGS" --arg cid "$CATALOG_ID" --arg name "$CATALOG_NAME" \
  --argjson digits "$LABEL_DIGITS" --argjson publish "${PUBLISH_ALL:-0}" '
  def pad($w): tostring | ("000000000000" + .) | .[-$w:];
  (.catalogs[] | select(.catalog.label == "Dev Catalog")) as $dev
  | $dev.catalog.id as $old
  | [range(0; $count) as $c
      | (if $count == 1 then $cid else "b3e7c0de-0000-4000-8000-" + ($c | pad(12)) end) as $id
      | {
      account: $dev.account,
      catalog: ($dev.catalog | .id = $id
                | .label = (if $count == 1 then $name else "Bench Catalog \($c + 1 | pad($digits))" end)
                | .short_description = "Benchmark catalog"
                | .crn = (.crn | sub($old; $id))),
      offerings: [range(0; $n) as $i
        | $dev.offerings[$i % ($dev.offerings | length)]
        | ("0ff" + ($i | pad(5)) + "-" + ($c | pad(4)) + "-4000-8000-" + ($i | pad(12))) as $oid
        | .id = $oid | ._id = $oid
        | .crn = (.crn | sub($old; $id) | sub("offering:.*$"; "offering:" + $oid))
        | .label = "\(.label)-\($i)" | .name = "\(.name)-\($i)"
        | .kinds |= [to_entries[] | .key as $k | .value
            | .versions |= [to_entries[] | .key as $v | .value
                | ("7e5" + ($i | pad(5)) + "-\($k)\($v)" + ($c | pad(2)) + "-4000-8000-" + ($i | pad(12))) as $vid
                | .id = $vid | .version_locator = "\($id).\($vid)"
                | if $publish == 1 then .state.current = "public-published" else . end]]]
    }] as $made
  | if $count == 1 then .catalogs += $made else .catalogs = $made end' "$WORK/seed.json" >"$WORK/state.json"

# shellcheck disable=SC2086  # EMULATOR_OPTS is a list of words
start_emulator --tls-self-signed --write-cert "$WORK/cert.pem" --state "$WORK/state.json" \
  --log "$WORK/requests.log" --log-requests ${EMULATOR_OPTS:-}
# The certificate names localhost; an endpoint host without a dot is the
# service's address as it stands.
ENDPOINT=${URL/127.0.0.1/localhost}
CERT="$WORK/cert.pem"

export ZOLTCLOUD_CONFIG_HOME="$WORK/config"
export SSL_CERT_FILE="$CERT"
unset SSL_CERT_DIR ZOLTCLOUD_TRACE HALVANE_TRACE KANTILE_ENDPOINT PANDEX_ENDPOINT RESOURCE_CATALOG_ENDPOINT \
  HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
mkdir -p "$ZOLTCLOUD_CONFIG_HOME"
"$ZOLT" login -a "$ENDPOINT" --apikey emu-dev-apikey >/dev/null
"$ZOLT" target -g Default >/dev/null
# Writes the host's metadata cache and the plug-in's configuration once, so
# that no timed run does first-time work; the update check asks the
# emulator's listing here, and its cached answer stays fresh for the runs.
export ORBISEL_PLUGIN_LISTING_URL="$ENDPOINT/hv/list/kantile"
"$ZOLT" catalog list >/dev/null

# The identity headers the plug-in sends, from the host configuration.
CONFIG="$ZOLTCLOUD_CONFIG_HOME/config.json"
conf() { jq -r "$1 // \"\"" "$CONFIG"; }
HEADERS="$WORK/headers.txt"
{
  echo "Authorization: $(conf .IAMToken)"
  echo "X-Auth-Refresh-Token: $(conf .IAMRefreshToken)"
  echo "X-Auth-Resource-Account: $(conf .Account.GUID)"
  echo "X-Auth-Resource-Group: $(conf .ResourceGroup.GUID)"
  echo "Accept: application/json"
  echo "Content-Type: application/json"
  echo "Accept-Encoding: gzip"
} >"$HEADERS"
chmod 600 "$HEADERS"
# --compressed decodes the answer; the header above keeps the offer to gzip
# alone, as the plug-in asks.
CURL="curl -s --fail --compressed --cacert $CERT -H @$HEADERS"
LIST_URL="$ENDPOINT/api/v1-beta/catalogs"
OFFERINGS_URL="$ENDPOINT/api/v1-beta/catalogs/$CATALOG_ID/offerings"

# The emulator's heap grows over its first large answers (each new page costs
# a page fault) and then serves from memory it keeps. Without this warm-up
# the command timed first paid for that growth and the other did not.
for _ in 1 2 3 4 5; do $CURL "$OFFERINGS_URL" >/dev/null; done

# The plug-in as the host runs it.
export ZOLTCLOUD_CLI=zoltcloud ZOLTCLOUD_PLUGIN_NAMESPACE=catalog ZOLTCLOUD_COLOR=false

# A copy of the system trust store with the emulator's certificate added
# (bundle and hashed directory), in STORE, for the timed runs that mount it
# over /etc/ssl/certs in a private mount namespace.
make_system_store() {
  STORE="$WORK/ssl-certs"
  cp -a /etc/ssl/certs "$STORE"
  cp "$CERT" "$STORE/kantile-emulator.pem"
  HASH=$(openssl x509 -hash -noout -in "$CERT")
  n=0
  while [ -e "$STORE/$HASH.$n" ]; do n=$((n + 1)); done
  ln -s kantile-emulator.pem "$STORE/$HASH.$n"
  cat "$CERT" >>"$STORE/ca-certificates.crt"
}
