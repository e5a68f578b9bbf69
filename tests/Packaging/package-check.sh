#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as a distribution would
# (lintian, desktop-file-validate, appstreamcli), then installs the build into a temporary prefix
# and starts the installed program until its control server answers "/state", where it leaves its
# updates to the package manager, and renders its About page.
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
lintian --fail-on error --allow-root --tag-display-limit 0 --info "$deb"

echo "== one licence"
# The package's copyright file, the metainfo and the tree's LICENSE name the same licence and terms.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tessaryn/copyright >"$work/copyright"
python3 - "$work/copyright" "$metainfo" "$(dirname "$0")/../../LICENSE" <<'PY'
import re, sys, xml.etree.ElementTree as ET
copyright_path, metainfo_path, license_path = sys.argv[1:]
fail = lambda message: sys.exit("package-check: " + message)
paragraphs = [p for p in re.split(r"\n\s*\n", open(copyright_path, encoding="utf-8").read()) if p.strip()]
def fields(paragraph):
    found, name = {}, None
    for line in paragraph.splitlines():
        if line.startswith((" ", "\t")):
            found[name].append(line[1:])
        else:
            name, _, value = line.partition(":")
            found[name] = [value.strip()]
    return found
parsed = [fields(p) for p in paragraphs]
files = [p for p in parsed if "Files" in p]
if len(files) != 1 or files[0]["Files"][0] != "*":
    fail("the copyright file does not cover every file in one paragraph")
name = files[0]["License"][0]
texts = [p["License"][1:] for p in parsed if "License" in p and p["License"][0] == name and len(p["License"]) > 1]
if len(texts) != 1:
    fail(f"the copyright file gives no terms for {name!r}")
terms = "\n".join("" if line == "." else line for line in texts[0]).strip()
project = ET.parse(metainfo_path).getroot().findtext("project_license")
license_text = open(license_path, encoding="utf-8").read()
if project != name:
    fail(f"the metainfo names {project!r}, the copyright file {name!r}")
if not license_text.startswith(name + " License\n"):
    fail(f"LICENSE is not the {name} licence")
if "All rights reserved" in terms or terms not in license_text:
    fail("the copyright file's terms are not LICENSE's")
print("licence:", name, "in the copyright file, the metainfo and LICENSE")
PY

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
# The control server answers only with the token the program writes into its data directory.
# The installed copy leaves updates to the package manager: About says so and offers no updater of
# its own. Its About page is rendered and kept beside the build for a look.
if ! python3 - "$port" "$work/home/.local/share/Tessaryn/control.json" "$build/package-check-about.png" <<'PY'; then
import json, struct, sys, time, urllib.request
port, descriptor, about = sys.argv[1], sys.argv[2], sys.argv[3]
deadline = time.monotonic() + 60
state = None
while time.monotonic() < deadline:
    try:
        with open(descriptor) as file:
            token = json.load(file)["token"]
        request = urllib.request.Request(f"http://127.0.0.1:{port}/state", headers={"X-Tessaryn-Token": token})
        with urllib.request.urlopen(request, timeout=5) as reply:
            state = json.load(reply)
        break
    except (OSError, ValueError, KeyError):
        time.sleep(0.2)
if state is None:
    sys.exit("package-check: the installed program did not answer /state")
if not isinstance(state, dict) or state.get("pid") is None:
    sys.exit("package-check: /state is not the program's state")
print("the installed program answers /state with", len(state), "members")
updates = state.get("updates", {})
expected = "Updates come from this system's package manager, with the rest of the system."
if updates.get("status") != expected or updates.get("available") or updates.get("canCheckForUpdates"):
    sys.exit(f"package-check: the installed copy does not leave updates to the package manager: {updates}")
request = urllib.request.Request(f"http://127.0.0.1:{port}/render?surface=settings-updates",
                                 headers={"X-Tessaryn-Token": token})
with urllib.request.urlopen(request, timeout=30) as reply:
    png = reply.read()
if png[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", png[16:24]) != (760, 760):
    sys.exit("package-check: the About page did not render")
with open(about, "wb") as file:
    file.write(png)
print("About renders (" + about + "):", updates["status"])
PY
  cat "$work/app.log" >&2
  exit 1
fi
