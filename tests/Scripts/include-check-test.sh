#!/usr/bin/env bash
# scripts/include-check on small source trees: a view may reach Services by no spelling of the
# path, every include of a file in the tree is spelled from its root, and below the views no
# QTimer keeps time.
#
#   tests/Scripts/include-check-test.sh <scripts/include-check>
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A tree with a store, a service and a view; `extra` is one more include line for `file`.
tree() {
  local root="$work/$1" file="$2" extra="$3"
  mkdir -p "$root/Services/Media" "$root/Store" "$root/Ui/Media" "$root/Ui/Control"
  printf '#pragma once\n' >"$root/Services/Media/MediaController.h"
  printf '#include "Services/Media/MediaController.h"\n' >"$root/Services/Media/MediaController.cpp"
  printf '#pragma once\n#include "Services/Media/MediaController.h"\n' >"$root/Store/MediaPanel.h"
  printf '#pragma once\n' >"$root/Ui/Media/MediaView.h"
  printf '#include "Ui/Media/MediaView.h"\n#include "Store/MediaPanel.h"\n' >"$root/Ui/Media/MediaView.cpp"
  printf '#include "Services/Media/MediaController.h"\n' >"$root/Ui/Control/Surfaces.cpp"
  [ -z "$extra" ] || printf '%s\n' "$extra" >>"$root/$file"
  echo "$root"
}

failures=0
expect() {
  local want="$1" message="$2" root="$3" status=0
  "$check" "$root" >"$work/out" 2>&1 || status=$?
  if [ "$want" = pass ] && [ "$status" -ne 0 ]; then
    echo "FAIL: $root should pass:"; cat "$work/out"; failures=$((failures + 1))
  elif [ "$want" = fail ] && { [ "$status" -eq 0 ] || ! grep -qF "$message" "$work/out"; }; then
    echo "FAIL: $root should fail with \"$message\" (status $status):"; cat "$work/out"; failures=$((failures + 1))
  else
    echo "ok: $(basename "$root") $want"
  fi
}

expect pass "" "$(tree clean Ui/Media/MediaView.cpp '')"
expect fail "the view Ui/Media/MediaView.cpp includes Services/Media/MediaController.h" \
  "$(tree view-from-root Ui/Media/MediaView.cpp '#include "Services/Media/MediaController.h"')"
# The relative spelling compiles; it is both a relative include and a view reaching Services.
root="$(tree view-relative Ui/Media/MediaView.cpp '#include "../../Services/Media/MediaController.h"')"
expect fail 'includes "../../Services/Media/MediaController.h" relative to itself' "$root"
expect fail "the view Ui/Media/MediaView.cpp includes ../../Services/Media/MediaController.h" "$root"
expect fail 'includes "../../Services/Media/MediaController.h" relative to itself' \
  "$(tree view-header-relative Ui/Media/MediaView.h '#include "../../Services/Media/MediaController.h"')"
expect fail 'includes "./MediaController.h" relative to itself' \
  "$(tree service-dot Services/Media/MediaController.cpp '#include "./MediaController.h"')"
expect fail 'includes "MediaView.h" relative to itself' \
  "$(tree view-neighbour Ui/Media/MediaView.cpp '#include "MediaView.h"')"
expect fail 'includes "../Services/Media/MediaController.h" relative to itself' \
  "$(tree store-relative Store/MediaPanel.h '#include "../Services/Media/MediaController.h"')"
# Below the views the Scheduler keeps time; a view's own look may use a QTimer.
expect fail "Services/Media/MediaController.cpp uses QTimer" \
  "$(tree service-timer Services/Media/MediaController.cpp 'static QTimer *retry = nullptr;')"
expect pass "" "$(tree view-timer Ui/Media/MediaView.cpp 'static QTimer *spin = nullptr;')"
# A generated header beside no file of the tree is left to the compiler.
expect pass "" "$(tree generated Ui/Media/MediaView.cpp '#include "wlr-layer-shell-client-protocol.h"')"
# A class is named for what it does: the old working name as a prefix fails, in a file's name or
# in its code, in the source tree and in the folders checked for names alone.
root="$(tree prefixed-file Ui/Media/MediaView.cpp '')"
printf '#pragma once\n' >"$root/Ui/Media/MivoClock.h"
expect fail "Ui/Media/MivoClock.h carries the old class prefix" "$root"
expect fail "Store/MediaPanel.h carries the old class prefix (MivoMediaPanel)" \
  "$(tree prefixed-class Store/MediaPanel.h 'class MivoMediaPanel;')"
expect pass "" "$(tree plain-word Store/MediaPanel.h '// Mivo was the working name.')"
mkdir -p "$work/names/Ui"
printf 'TEST(MivoClockTest, Ticks) {}\n' >"$work/names/Ui/ClockTest.cpp"
status=0
"$check" --names "$work/names" >"$work/out" 2>&1 || status=$?
if [ "$status" -ne 0 ] && grep -qF "Ui/ClockTest.cpp carries the old class prefix (MivoClockTest)" "$work/out"; then
  echo "ok: names fail"
else
  echo "FAIL: --names should refuse MivoClockTest (status $status):"; cat "$work/out"; failures=$((failures + 1))
fi
# The application's own tree passes.
expect pass "" "$(cd "$(dirname "$check")/../src" && pwd)"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
