#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The SDK as a developer receives it, made by scripts/dist.sh from the trees
# X64 and X86 into X64/sdk-test:   sdk_test.sh X64 X86 dist|layout|guide|wine|simlib
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
X64=$(cd "$1" && pwd); X86=$2; STEP=$3; W=$X64/sdk-test
fail() { echo "FAIL: $*" >&2; exit 1; }
within() { local s=$1; shift; for _ in $(seq "$s"); do "$@" && return; sleep 1; done; "$@"; } # SECONDS COMMAND...
[ "$STEP" = dist ] || SDK=$(echo "$W"/unpacked/MorvoxUSB-SDK-*)
OBJDUMP=x86_64-w64-mingw32-objdump

case $STEP in
dist)
  rm -rf "$W"
  bash "$ROOT/scripts/dist.sh" --trees "$X64" "$X86" "$W/dist"
  mkdir -p "$W/unpacked"
  (cd "$W/unpacked" && unzip -q "$W"/dist/MorvoxUSB-SDK-*-win.zip) ;;

layout)
  # Exactly the deliverables: nothing of the tests or the build.
  files=(include/mxusbd.h bin/x64/{mxuapp64.exe,mxusbd64.dll} bin/x86/mxusbd.dll
    lib/x64/{libmxusbd64.dll.a,mxusbd64.def,mxusbd64.lib} lib/x86/{libmxusbd.dll.a,mxusbd.def,mxusbd.lib}
    lib/cmake/MorvoxUsb/MorvoxUsb{Config,ConfigVersion,Targets-x64,Targets-x64-release,Targets-x86,Targets-x86-release}.cmake
    sim/{README.txt,mxsimctl.exe,mxusb.sys,x64/mxusbd64.dll,x86/mxusbd.dll,include/mxsim.h}
    examples/{CMakeLists.txt,speak.c} docs/{README.md,guide.md}
    bin/x64/mxsay.exe bindings/{MorvoxUsb.cs,morvox_usb.py} examples/{speak.cs,speak.py}
    lib/pkgconfig/{mxusbd64.pc,mxusbd.pc} docs/{CHANGELOG.md,LICENSE.txt,REDIST.txt})
  diff -u <(printf '%s\n' "${files[@]}" | LC_ALL=C sort) \
    <(cd "$SDK" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) || fail "archive layout"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$X64/CMakeCache.txt")
  [ "$SDK" = "$W/unpacked/MorvoxUSB-SDK-$version" ] || fail "archive folder $SDK, version $version"
  # System DLLs only (the utility and mxsay: and their library); the project
  # VERSION and the copyright in every version resource.
  for f in "$SDK"/bin/*/*.dll "$SDK"/bin/*/*.exe "$SDK"/sim/*.exe "$SDK"/sim/*.sys "$SDK"/sim/*/*.dll; do
    allowed='KERNEL32|USER32|GDI32|COMCTL32|ADVAPI32|msvcrt'
    case ${f##*/} in mxuapp64.exe | mxsay.exe) allowed="$allowed|mxusbd64" ;; esac
    [ "${f##*/}" = mxusb.sys ] && allowed=ntoskrnl
    imports=$($OBJDUMP -p "$f" | sed -n 's/.*DLL Name: //p')
    bad=$(echo "$imports" | grep -viE "^($allowed)\.(dll|exe)$" || true)
    [ -n "$imports" ] && [ -z "$bad" ] || fail "${f#"$SDK"/} imports: $imports"
    strings -el "$f" | grep -qx "$version.0" || fail "${f#"$SDK"/}: no version $version.0: $(strings -el "$f" | grep -x '[0-9.]*')"
    strings -el "$f" | grep -qx "Copyright (c) 2026 the Morvox USB SDK developers" || fail "${f#"$SDK"/}: $(strings -el "$f" | grep -i copy)"
  done
  cmp "$SDK/docs/LICENSE.txt" "$ROOT/LICENSE" || fail "docs/LICENSE.txt is not the LICENSE"
  # The simulated DLLs: the shipped one's exports and the MXSIM_ functions
  # that mxsim.h loads, and a version resource that says what they are.
  exports() { $OBJDUMP -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' | sort; }
  mxsim=$(grep -o '"MXSIM_[A-Za-z]*"' "$SDK/sim/include/mxsim.h" | tr -d '"')
  for dll in x64/mxusbd64.dll x86/mxusbd.dll; do
    [ "$(exports "$SDK/sim/$dll")" = "$(printf '%s\n' $(exports "$SDK/bin/$dll") $mxsim | sort)" ] ||
      fail "sim/$dll exports: $(exports "$SDK/sim/$dll" | tr '\n' ' ')"
    strings -el "$SDK/sim/$dll" | grep -q "SIMULATED" || fail "sim/$dll: not said simulated: $(strings -el "$SDK/sim/$dll" | grep -i morvox)"
  done ;;

guide)
  # Every C example of the guide builds against the header and the import
  # library of each bitness, and links (so every name it calls exists).
  rm -rf "$W/guide"; mkdir -p "$W/guide"
  n=$(awk -v d="$W/guide" '/^```c$/ {f = d "/block" ++n ".c"; next} /^```/ {f = ""; next}
        f {print > f} END {print n + 0}' "$SDK/docs/guide.md")
  [ "$n" -ge 4 ] || fail "the guide has $n C examples"
  for arch in x64:x86_64:mxusbd64 x86:i686:mxusbd; do
    IFS=: read -r dir triple lib <<<"$arch"
    for c in "$W"/guide/block*.c; do
      "$triple-w64-mingw32-gcc" -std=c99 -Wall -Wextra -Werror -I"$SDK/include" -I"$SDK/sim/include" \
        -c "$c" -o "${c%.c}-$dir.o" ||
        fail "guide example ${c##*/} ($dir)"
    done
    "$triple-w64-mingw32-gcc" -shared -o "$W/guide/guide-$dir.dll" "$W"/guide/*-"$dir".o \
      -L"$SDK/lib/$dir" -l"$lib" || fail "guide examples do not link ($dir)"
  done
  echo "$n guide examples built, both bitnesses" ;;

wine)
  [ -n "${MX_SDK_IN_XVFB:-}" ] || exec env MX_SDK_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
  export MX_WINEPREFIX=$X64/wine-sdk
  SIMDRV=$ROOT/scripts/simdrv.sh
  "$SIMDRV" down >/dev/null 2>&1; rm -rf "$MX_WINEPREFIX"  # a fresh copy of the shared prefix
  trap '"$SIMDRV" down >/dev/null 2>&1' EXIT
  "$SIMDRV" up "$X64"
  source "$ROOT/scripts/wine-env.sh"
  B=$W/consumers; rm -rf "$B"
  # speak.c four ways: MinGW through the CMake package, Visual C++ mode with the .lib.
  for arch in x64:x86_64:mxusbd64:run x86:i686:mxusbd:run32; do
    IFS=: read -r dir triple lib run <<<"$arch"
    cmake -S "$SDK/examples" -B "$B/mingw-$dir" -G Ninja -DCMAKE_PREFIX_PATH="$SDK" \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$triple.cmake" >/dev/null || fail "configure mingw-$dir"
    cmake --build "$B/mingw-$dir" >/dev/null || fail "build mingw-$dir"
    mkdir -p "$B/msvc-$dir"; cd "$B/msvc-$dir"
    printf '%s\n' '#include <stdlib.h>' 'int __cdecl __getmainargs(int *, char ***, char ***, int, int *);' \
      'int main(int, char **);' 'void mx_entry(void) { int c, s = 0; char **v, **e;' \
      '  __getmainargs(&c, &v, &e, 0, &s); exit(main(c, v)); }' >entry.c
    x86=(); [ "$dir" = x86 ] && x86=(/D_X86_)
    clang-cl-14 --target="$triple-pc-windows-msvc" /c /O2 /GS- -imsvc /usr/share/mingw-w64/include \
      /clang:-fgnuc-version=4.2.1 /D__USE_MINGW_ANSI_STDIO=0 "${x86[@]}" /I"$SDK/include" \
      -- "$SDK/examples/speak.c" entry.c >/dev/null || fail "clang-cl $dir"
    [ "$dir" = x86 ] && x86=(/safeseh:no)
    lld-link-14 /machine:"$dir" /nodefaultlib /subsystem:console /entry:mx_entry /out:mxspeak.exe \
      speak.obj entry.obj "$SDK/lib/$dir/$lib.lib" /libpath:/usr/"$triple"-w64-mingw32/lib \
      libmsvcrt.a libkernel32.a "${x86[@]}" || fail "lld-link $dir"
    cp "$SDK/bin/$dir/$lib.dll" .
    # pkg-config with the SDK's .pc files alone: every path it gives lies in
    # the unpacked SDK, wherever that is.
    mkdir -p "$B/pc-$dir"
    flags=$(PKG_CONFIG_LIBDIR=$SDK/lib/pkgconfig PKG_CONFIG_PATH='' pkg-config --cflags --libs "$lib") || fail "pkg-config $lib"
    for flag in $flags; do
      case $flag in -I* | -L*) [[ $(realpath -m "${flag:2}") == "$SDK"/* ]] || fail "pkg-config $lib: $flag is outside the SDK" ;; esac
    done
    # shellcheck disable=SC2086
    "$triple-w64-mingw32-gcc" "$SDK/examples/speak.c" $flags -o "$B/pc-$dir/mxspeak.exe" || fail "build pc-$dir"
    cp "$SDK/bin/$dir/$lib.dll" "$B/pc-$dir/"
    for kind in mingw msvc pc; do
      line="Spoken by the $kind $dir build."
      "$SIMDRV" ctl clear >/dev/null
      out=$(timeout 120 "$SIMDRV" "$run" "$B/$kind-$dir/mxspeak.exe" "$line") || fail "$kind-$dir: exit status $?: $out"
      echo "$out" | grep -q '^index byte 0x' || fail "$kind-$dir got no index byte: $out"
      "$SIMDRV" ctl transcript | grep -qF "$line" || fail "$kind-$dir: the unit did not speak it: $("$SIMDRV" ctl transcript)"
      echo "$kind-$dir: spoke, index byte back"
    done
  done
  # The installer, silently: files, Start-menu entry, uninstall entry.
  timeout 120 "$WINE64" "$(echo "$W"/dist/*-setup.exe)" /S || fail "setup.exe /S: exit status $?"
  C=$WINEPREFIX/drive_c; DIR="$C/Program Files/Morvox USB SDK"
  LNK="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Morvox USB SDK/Morvox USB Utility.lnk"
  KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvoxUsbSdk'
  diff <(cd "$SDK" && find . -type f | sort) <(cd "$DIR" && find . -type f ! -name uninstall.exe | sort) ||
    fail "installed files"
  [ -f "$DIR/uninstall.exe" ] && [ -f "$LNK" ] || fail "no uninstaller or Start-menu entry: $(ls "$DIR" "${LNK%/*}" 2>&1)"
  reg=$("$WINE64" reg query "$KEY" | tr -d '\r')
  for v in "DisplayName.*Morvox USB SDK" "DisplayVersion.*${SDK##*-}" "Publisher.*Morvox" \
           'UninstallString.*"C:\\Program Files\\Morvox USB SDK\\uninstall.exe"$' 'QuietUninstallString.*uninstall.exe" /S$'; do
    echo "$reg" | grep -q "$v" || fail "uninstall entry lacks $v: $reg"
  done
  # The installed console tool answers from its folder.
  out=$(timeout 60 "$WINE64" "$DIR/bin/x64/mxsay.exe" --status | tr -d '\r') && [ "${out%%$'\n'*}" = "channel: open" ] ||
    fail "the installed mxsay --status: $out"
  # The installed utility starts (its main window, kept as a screenshot) and closes.
  mkdir -p "$X64/test-output/sdk"; shot=$X64/test-output/sdk/mxuapp64-installed.png; rm -f "$shot"
  (cd "$DIR/bin/x64" && exec "$WINE64" mxuapp64.exe) & app=$!
  within 60 xwininfo -name "Morvox USB SPEECH UTILITY" >/dev/null 2>&1 || { kill "$app"; fail "the installed utility shows no main window"; }
  sleep 1; timeout 30 import -window root "$shot" || fail "no screenshot"
  timeout 60 "$WINE64" taskkill /im mxuapp64.exe >/dev/null
  within 30 eval '! kill -0 "$app" 2>/dev/null' || { kill "$app"; fail "the utility did not close"; }
  # The silent uninstall leaves nothing behind.
  timeout 120 "$WINE64" "$DIR/uninstall.exe" /S
  within 60 test ! -e "$DIR" && [ ! -e "${LNK%/*}" ] || fail "left behind: $(find "$DIR" "${LNK%/*}" 2>/dev/null)"
  ! "$WINE64" reg query "$KEY" >/dev/null 2>&1 || fail "the uninstall entry is still there: $("$WINE64" reg query "$KEY")"
  # Not silent, the installer's first page is the licence, and nothing is
  # installed before it is accepted (window_texts.exe reads the page's texts).
  x86_64-w64-mingw32-gcc -Wall -Werror "$ROOT/tests/sdk/window_texts.c" -o "$W/window_texts.exe" || fail "window_texts"
  "$WINE64" "$(echo "$W"/dist/*-setup.exe)" & setup=$!
  licence() { texts=$(timeout 30 "$WINE64" "$W/window_texts.exe" "Setup" | tr -d '\r'); grep -q "Permission is hereby granted" <<<"$texts"; }
  within 60 licence || true; timeout 30 import -window root "$X64/test-output/sdk/setup-licence.png" || true
  kill -9 "$setup"; wait "$setup" 2>/dev/null || true
  for t in "License Agreement" "Copyright (c) 2026 the Morvox USB SDK developers" "I &Agree"; do
    grep -qF "$t" <<<"$texts" || fail "the installer's first page lacks \"$t\": $texts"
  done
  [ ! -e "$DIR" ] || fail "the installer installed before the licence was accepted: $(ls "$DIR")"
  echo "installer, utility and uninstaller: ok" ;;
simlib)
  # In a fresh prefix that never had a driver: speak.c of each bitness, built against the ordinary
  # import library, with the simulated DLL beside it (the unit kept alive between the runs): the
  # line spoken, its index byte no sooner than the line takes; then the guide's complete test.
  export MX_WINEPREFIX=$X64/wine-sdk-simlib
  (source "$ROOT/scripts/wine-env.sh" && "$WINESERVER" -k 2>/dev/null) || true; rm -rf "$MX_WINEPREFIX"
  bash "$ROOT/scripts/simdrv.sh" prefix
  source "$ROOT/scripts/wine-env.sh"
  trap '"$WINESERVER" -k >/dev/null 2>&1' EXIT
  ! "$WINE64" reg query 'HKLM\System\CurrentControlSet\Services\mxusbsim' >/dev/null 2>&1 ||
    fail "the fresh prefix has a driver service: $("$WINE64" reg query 'HKLM\System\CurrentControlSet\Services\mxusbsim')"
  B=$W/simlib; rm -rf "$B"; mkdir -p "$B"
  ctl() { timeout 60 "$WINE64" "$SDK/sim/mxsimctl.exe" --user "$@"; }
  ctl hold 600 >"$B/hold.out" &
  within 60 grep -q holding "$B/hold.out" || true
  rate=$(sed -n 's/^#define MXSIM_DEFAULT_RATE *\([0-9]*\).*/\1/p' "$SDK/sim/include/mxsim.h")
  # The guide's complete test (the C example that calls MXSIM_Load).
  awk '/^```c$/ {b = ""; c = 1; next} /^```/ {if (c && b ~ /MXSIM_Load/) printf "%s", b; c = 0; next}
       c {b = b $0 "\n"}' "$SDK/docs/guide.md" >"$B/test_speech.c"
  for arch in x64:x86_64:mxusbd64:"$WINE64" x86:i686:mxusbd:"$WINE32"; do
    IFS=: read -r dir triple lib wine <<<"$arch"
    mkdir -p "$B/$dir"
    "$triple-w64-mingw32-gcc" "$SDK/examples/speak.c" -I"$SDK/include" -L"$SDK/lib/$dir" -l"$lib" \
      -o "$B/$dir/mxspeak.exe" || fail "build speak.c ($dir)"
    cp "$SDK/sim/$dir/$lib.dll" "$B/$dir/"
    line="Simulated, $dir."
    ctl reset >/dev/null || fail "mxsimctl --user reset: $(cat "$B/hold.out")"
    out=$(WINEDEBUG=+debugstr timeout 120 "$wine" "$B/$dir/mxspeak.exe" "$line" 2>"$B/$dir/debug.txt") ||
      fail "$dir: exit status $?: $out"
    echo "$out" | grep -q '^index byte 0x01' || fail "$dir: got no index byte: $out"
    [ "$(grep -c 'OutputDebugString.*is the SIMULATED' "$B/$dir/debug.txt")" = 1 ] ||
      fail "$dir: not one debug line saying simulated: $(grep OutputDebugString "$B/$dir/debug.txt")"
    ctl transcript | grep -qxF "$line" || fail "$dir: the unit did not speak it: $(ctl transcript)"
    # From the first byte the unit took to the read that brought the index byte.
    took=$(ctl log | awk '/ transfer mode=0 .* ok=1 busy=0/ && !t0 {t0 = substr($2, 3)}
                          / read .* len=[1-9]/ && !t1 {t1 = substr($2, 3)} END {print t1 - t0}')
    need=$(( ${#line} * 1000000 / rate ))
    [ "$took" -ge "$need" ] || fail "$dir: the index byte came after $took us; ${#line} characters take $need"
    echo "$dir: spoke \"$line\"; its index byte after $took us (at least $need)"
    "$triple-w64-mingw32-gcc" "$B/test_speech.c" -I"$SDK/include" -I"$SDK/sim/include" -L"$SDK/lib/$dir" \
      -l"$lib" -o "$B/$dir/test_speech.exe" || fail "build the guide's test ($dir)"
    out=$(timeout 120 "$wine" "$B/$dir/test_speech.exe") || fail "$dir: the guide's test: $out"
    echo "$out" | grep -q '^0 failed' || fail "$dir: the guide's test: $out"
  done ;;
*) fail "unknown step $STEP" ;;
esac
