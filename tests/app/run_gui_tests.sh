#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_gui_tests.sh - runs the utility's GUI scenarios of a build tree (app_gui_tests.exe) on a
# virtual display (Xvfb) with the driver host up in a Wine prefix of their own
# (a copy of the shared one; MXUAPP_GUI_PREFIX overrides it), one run at a time
# per prefix, and keeps the screenshots as PNG files in BUILD/test-output/screens.
#
#   run_gui_tests.sh BUILD [--simlib] [GTEST ARGS...]
#
# --simlib: the scenario TypedLineIsSpokenAndVersionsShown, no driver host: copies of the utility and of the
# test program beside the simulated library (BUILD/gui-simlib), scripting its unit (MXUAPP_GUI_UNIT=user).
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: run_gui_tests.sh BUILD [--simlib] [GTEST ARGS...]" >&2; exit 2; }
BUILD=$(cd "$1" && pwd) || exit 2
shift
SIMLIB=
[ "${1:-}" = --simlib ] && { SIMLIB=-simlib; shift; }
export MX_WINEPREFIX=${MXUAPP_GUI_PREFIX:-$ROOT/build/wine-gui$SIMLIB}
if [ -z "${MXUAPP_GUI_DISPLAY:-}" ]; then
  mkdir -p "$(dirname "$MX_WINEPREFIX")"
  exec 9>"$MX_WINEPREFIX.run-lock"
  flock -w 600 9 || { echo "run_gui_tests: $MX_WINEPREFIX stays locked"; exit 1; }
  exec env MXUAPP_GUI_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$BUILD" ${SIMLIB:+--simlib} "$@"
fi

OUT=$BUILD/test-output/screens$SIMLIB
mkdir -p "$OUT" && rm -f "$OUT"/*.bmp "$OUT"/*.png
SIMDRV=$ROOT/scripts/simdrv.sh
source "$ROOT/scripts/wine-env.sh"
# Wine draws the frames and captions on a virtual desktop (no window manager), from its next server on.
virtual_desktop() {
  for key in 'Explorer /v Desktop /d Default' 'Explorer\Desktops /v Default /d 1024x768'; do
    # shellcheck disable=SC2086 # the key's words are separate arguments
    timeout 60 "$WINE64" reg add "HKCU\\Software\\Wine\\"$key /f >/dev/null 2>&1
  done
}

if [ -n "$SIMLIB" ]; then
  program=$BUILD/gui-simlib/app_gui_tests.exe
  rm -rf "${program%/*}" && mkdir -p "${program%/*}" &&
    cp "$BUILD"/bin/{app_gui_tests.exe,mxuapp64.exe,simlib/mxusbd64.dll} "${program%/*}/" || exit 1
  trap '"$WINESERVER" -k >/dev/null 2>&1' EXIT
  timeout 600 "$SIMDRV" prefix >/dev/null 2>&1 && virtual_desktop
  "$WINESERVER" -k >/dev/null 2>&1; timeout 30 "$WINESERVER" -w >/dev/null 2>&1
  export MXUAPP_GUI_UNIT=user
  set -- --gtest_filter=Gui/Utility.Scenario/TypedLineIsSpokenAndVersionsShown "$@"
else
  program=$BUILD/bin/app_gui_tests.exe
  trap '"$SIMDRV" down >/dev/null 2>&1' EXIT
  timeout 600 "$SIMDRV" up "$BUILD" >/dev/null 2>&1 # makes the prefix on the first run
  virtual_desktop
  "$SIMDRV" down >/dev/null 2>&1
  timeout 300 "$SIMDRV" up "$BUILD" || { echo "run_gui_tests: the driver host did not come up"; exit 1; }
fi

export MXUAPP_SCREENS="Z:${OUT//\//\\}"
# Through the CTest emulator, whose verdict catches a crash or a missing summary.
timeout 900 "$ROOT/scripts/wine-run" 64 "$program" "$@"
status=$?
compgen -G "$OUT/*.bmp" >/dev/null && timeout 120 mogrify -format png "$OUT"/*.bmp && rm -f "$OUT"/*.bmp
echo "run_gui_tests: screenshots in $OUT"
exit $status
