#!/usr/bin/env bash
# A short guided tour of the catalog commands: starts the local emulator in
# the background (HTTPS with its own certificate), signs in through the
# development host build/zoltcloud and runs a few commands, printing each one
# before it runs. The emulator keeps running afterwards for trying things by
# hand. BUILD_DIR picks another build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
BUILD="$ROOT/$BUILD_DIR"
TOUR="$BUILD/tour"
for exe in zoltcloud orbisel kantile-emulator; do
  if [ ! -x "$BUILD/$exe" ]; then
    echo "tour: $BUILD/$exe is missing; build first (bash scripts/build.sh)" >&2
    exit 1
  fi
done

# A previous tour's emulator is stopped first, by its recorded pid.
if [ -f "$TOUR/emulator.pid" ]; then
  old=$(cat "$TOUR/emulator.pid")
  if [ -n "$old" ] && kill -0 "$old" 2>/dev/null && grep -q kantile-emulator "/proc/$old/cmdline" 2>/dev/null; then
    kill "$old" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$old" 2>/dev/null || break; sleep 0.1; done
  fi
fi
rm -rf "$TOUR/config"
mkdir -p "$TOUR/config"
chmod 700 "$TOUR" "$TOUR/config"

nohup "$BUILD/kantile-emulator" --listen 127.0.0.1:0 --tls-self-signed --write-cert "$TOUR/cert.pem" \
  --state "$TOUR/state.json" --log "$TOUR/requests.log" >"$TOUR/emulator.out" 2>"$TOUR/emulator.err" &
EMU_PID=$!
echo "$EMU_PID" >"$TOUR/emulator.pid"
URL=""
for _ in $(seq 100); do
  URL=$(head -n1 "$TOUR/emulator.out" 2>/dev/null || true)
  [ -n "$URL" ] && break
  if ! kill -0 "$EMU_PID" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$URL" ]; then
  echo "tour: the emulator did not start:" >&2
  cat "$TOUR/emulator.err" >&2
  kill "$EMU_PID" 2>/dev/null || true
  exit 1
fi
# The certificate names localhost; an endpoint host without a dot is also the
# catalog service's address as it stands.
ENDPOINT=${URL/127.0.0.1/localhost}

export ZOLTCLOUD_CONFIG_HOME="$TOUR/config"
export SSL_CERT_FILE="$TOUR/cert.pem"
export PATH="$BUILD:$PATH"
# The update check asks the emulator's plug-in listing, not the real one.
export ORBISEL_PLUGIN_LISTING_URL="$ENDPOINT/hv/list/kantile"

# Prints the command as it could be typed (quoted where needed), then runs it.
run() {
  local shown
  shown=$(printf '%q ' "$@")
  printf '\n\033[1m$ %s\033[0m\n' "${shown% }"
  "$@" || echo "(exit status $?)"
}

echo "Emulator running at $URL (pid $EMU_PID)"
run zoltcloud login -a "$ENDPOINT" --apikey emu-dev-apikey
run zoltcloud resource groups
run zoltcloud target -g Default
run zoltcloud catalog list
run zoltcloud catalog create --name "Tour Catalog" --description "Made by the tour"
run zoltcloud catalog list
run zoltcloud catalog get --catalog "Dev Catalog"
run zoltcloud catalog get --catalog "tour catalog" --output json
run zoltcloud catalog offering create --catalog "Tour Catalog" --zipurl https://example.com/charts/tour-app-1.0.0.tgz
run zoltcloud catalog offering list --catalog tour
run zoltcloud catalog offering get --catalog "Tour Catalog" --offering tour-app
# The version locator of the imported version, read from the JSON form.
VL=$(zoltcloud catalog offering get --catalog "Tour Catalog" --offering tour-app --output json |
  grep -o '"version_locator": *"[^"]*"' | head -n1 | sed 's/.*: *"\(.*\)"/\1/')
run zoltcloud catalog offering validate --version-locator "$VL" --cluster tour-cluster --namespace tour-apps
run zoltcloud catalog offering validate-status --version-locator "$VL"
run zoltcloud catalog offering publish-to-account --version-locator "$VL"
run zoltcloud catalog offering create-draft --version-locator "$VL"
DRAFT=$(zoltcloud catalog offering get --catalog "Tour Catalog" --offering tour-app --output json |
  grep -o '"version_locator": *"[^"]*"' | sed -n 2p | sed 's/.*: *"\(.*\)"/\1/')
run zoltcloud catalog offering merge-draft --version-locator "$DRAFT"
run zoltcloud catalog offering deprecate --version-locator "$VL"
run zoltcloud catalog offering restore --version-locator "$VL"
run zoltcloud catalog offering category-options
run zoltcloud catalog offering add-category --catalog "Tour Catalog" --offering tour-app --category Networking
run zoltcloud catalog offering categories --catalog "Tour Catalog" --offering tour-app
run zoltcloud catalog filter create --catalog "Tour Catalog" --include-all false --category Databases --provider zolt_created
run zoltcloud catalog filter get --catalog "Tour Catalog"
run zoltcloud catalog filter get --catalog "Tour Catalog" --output json
run zoltcloud catalog filter delete --catalog "Tour Catalog"
run zoltcloud catalog ktsearch storage --col provider,tags
(cd "$TOUR" && run zoltcloud catalog ktsearch storage --output csv --col group,tags && run cat results.csv)
run zoltcloud catalog ktsearch nginx --type software
run zoltcloud catalog delete --catalog "Tour Catalog"
run zoltcloud catalog get --catalog "Tour Catalog"
run zoltcloud catalog get --catalog "Tour Catalog" --output json

cat <<EOT


The emulator keeps running (pid $EMU_PID, state saved to $TOUR/state.json on stop).
Go on by hand in this shell:

  export ZOLTCLOUD_CONFIG_HOME="$TOUR/config"
  export SSL_CERT_FILE="$TOUR/cert.pem"
  export PATH="$BUILD:\$PATH"
  export ORBISEL_PLUGIN_LISTING_URL="$ENDPOINT/hv/list/kantile"

  zoltcloud catalog list
  zoltcloud catalog create --name "My Catalog" --description "Mine"
  zoltcloud catalog get --catalog "my catalog"
  zoltcloud catalog get --public --output json
  zoltcloud catalog offering list --catalog dev
  zoltcloud catalog offering search --offering nginx --version 1.1
  zoltcloud catalog offering get --catalog dev --offering nginx --output json
  zoltcloud catalog delete --catalog "My Catalog"
  zoltcloud config --locale de_DE && zoltcloud catalog list
  zoltcloud catalog --help

Stop the emulator with:

  kill $EMU_PID
EOT
