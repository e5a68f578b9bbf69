#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as a distribution would
# (lintian, desktop-file-validate, appstreamcli), then installs the build into a temporary prefix
# and starts the installed program until its control server answers "/state".
#
#   tests/Packaging/package-check.sh <build folder> <desktop entry> <metainfo>
set -euo pipefail
build="$1"
desktop="$2"
metainfo="$3"

work="$(mktemp -d)"
app_pid=""
finish() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

for tool in cpack lintian desktop-file-validate appstreamcli dpkg-shlibdeps python3; do
  command -v "$tool" >/dev/null || { echo "package-check: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

echo "== desktop entry and metainfo"
desktop-file-validate "$desktop"
appstreamcli validate --no-net --explain "$metainfo"

echo "== Debian package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; exit 1; }
deb="$(find "$work/package" -maxdepth 1 -name '*.deb' -print -quit)"
[ -n "$deb" ] || { echo "package-check: cpack made no package" >&2; cat "$work/cpack.log" >&2; exit 1; }
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
# Shared libraries' packages come from dpkg-shlibdeps.
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' \
  || { echo "package-check: the package does not depend on the toolkit's libraries" >&2; exit 1; }
if dpkg-deb --contents "$deb" | grep -E 'TessarynMediaAdapter|media-standin'; then
  echo "package-check: the package carries the simulated host's media files" >&2
  exit 1
fi
lintian --fail-on error --allow-root --no-tag-display-limit --info "$deb"

echo "== install into a prefix and start"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for path in bin/tessaryn share/applications/"$(basename "$desktop")" share/metainfo/"$(basename "$metainfo")" \
  share/icons/hicolor/scalable/apps share/icons/hicolor/48x48/apps share/icons/hicolor/512x512/apps; do
  [ -e "$prefix/$path" ] || { echo "package-check: $path is not installed" >&2; exit 1; }
done
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -m 0700 "$work/home" "$work/runtime"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
  DBUS_SESSION_BUS_ADDRESS=disabled: DBUS_SYSTEM_BUS_ADDRESS=disabled: \
  "$prefix/bin/tessaryn" --no-onboarding --control-port "$port" >"$work/app.log" 2>&1 &
app_pid=$!
python3 - "$port" <<'PY'
import json, sys, time, urllib.request
port = sys.argv[1]
for _ in range(200):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/state", timeout=2) as reply:
            state = json.load(reply)
        if not isinstance(state, dict) or not state:
            sys.exit("package-check: /state is not an object")
        print("installed program answers /state with", len(state), "fields")
        sys.exit(0)
    except (OSError, ValueError):
        time.sleep(0.1)
sys.exit("package-check: the installed program did not answer /state")
PY
status=$?
if [ $status -ne 0 ]; then cat "$work/app.log" >&2; fi
exit $status
