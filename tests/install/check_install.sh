#!/usr/bin/env bash
# Installs a finished build with `cmake --install` and packages it with
# `cpack -G DEB`, then checks what a user gets: the files and where they go,
# that the development host cannot shadow the real host CLI and runs the
# plug-in beside it, its bash completion, and the package's version and
# dependencies.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/orbisel-install-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

root=$work/root
cmake --install "$build" --prefix "$root" >"$work/install.log"

for file in lib/orbisel/orbisel lib/orbisel/zoltcloud bin/kantile-emulator; do
  [[ -f $root/$file && -x $root/$file && ! -L $root/$file ]] || fail "$file is not an installed executable"
done
cmp -s "$build/orbisel" "$root/lib/orbisel/orbisel" || fail "the installed plug-in differs from the build's"
[[ -L $root/bin/zoltcloud-dev && $(readlink "$root/bin/zoltcloud-dev") == ../lib/orbisel/zoltcloud ]] ||
  fail "bin/zoltcloud-dev is not a link to ../lib/orbisel/zoltcloud"
[[ ! -e $root/bin/zoltcloud && ! -e $root/bin/orbisel ]] || fail "a command in bin would shadow the real host CLI"
completion=$root/share/bash-completion/completions/zoltcloud-dev
[[ -f $completion ]] || fail "no bash completion file named zoltcloud-dev"
[[ ! -e $root/share/bash-completion/completions/zoltcloud ]] || fail "a completion file would replace the real host's"

# The installed host, started through its link, runs the plug-in beside it
# (no ORBISEL_PLUGIN, nothing installed in its configuration directory).
# The update check asks a closed local port instead of the network.
run() {
  env -i HOME="$work/home" ZOLTCLOUD_CONFIG_HOME="$work/config" PATH=/usr/bin:/bin \
    ORBISEL_PLUGIN_LISTING_URL=https://127.0.0.1:9/hv/list/kantile "$@"
}
out=$(run "$root/bin/zoltcloud-dev" catalog --help 2>&1) || fail "zoltcloud-dev catalog --help failed: $out"
grep -q "zoltcloud catalog" <<<"$out" || fail "zoltcloud-dev catalog --help did not show the plug-in's help: $out"
cache=$(cat "$work/config/plugin-metadata-cache.json" 2>/dev/null || true)
grep -q "\"plugin\": \"$root/lib/orbisel/orbisel\"" <<<"$cache" || fail "the host did not run the plug-in beside it: $cache"

# The completion file, as bash-completion loads it for zoltcloud-dev,
# completes through the installed host and plug-in.
words="COMP_WORDS=('$root/bin/zoltcloud-dev' catalog offering imp); COMP_CWORD=3"
got=$(run bash --norc -c "source '$completion'; $words; _zoltcloud_dev_complete; printf '%s\n' \"\${COMPREPLY[@]}\"")
[[ $got == import-version ]] || fail "the completion of zoltcloud-dev answered '$got'"
grep -q "^complete -o default -F _zoltcloud_dev_complete zoltcloud-dev$" "$completion" ||
  fail "the completion file does not complete zoltcloud-dev"

# The Debian package of the same files.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
if [[ -z $deb ]]; then
  fail "cpack made no .deb"
else
  [[ $(dpkg-deb -f "$deb" Version) == 0.5.2 ]] || fail "package version $(dpkg-deb -f "$deb" Version)"
  [[ $(dpkg-deb -f "$deb" Package) == orbisel ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -Eq '(^|, )libcurl4( |,|$)' <<<"$depends" || fail "the package does not depend on libcurl4: $depends"
  grep -Eq '(^|, )libc6' <<<"$depends" || fail "the package names no libraries the executables link: $depends"
  contents=$(dpkg-deb -c "$deb")
  for path in ./usr/lib/orbisel/orbisel ./usr/lib/orbisel/zoltcloud ./usr/bin/kantile-emulator \
    "./usr/bin/zoltcloud-dev -> ../lib/orbisel/zoltcloud" ./usr/share/bash-completion/completions/zoltcloud-dev; do
    grep -qF " $path" <<<"$contents" || fail "the package lacks $path"
  done
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree and Debian package as expected"
