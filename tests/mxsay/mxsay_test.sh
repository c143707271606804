#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# mxsay.exe against the driver host, as a script would run it:
#   mxsay_test.sh BUILD speak|status|wait
# speak: a line, words, folding, a file in three encodings, stdin, languages
# status: --status with and without the unit, --marks, usage errors, --help
# wait: the wait for the index byte, its timeout, -n, Ctrl+C, an unplug
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
B=$(cd "$1" && pwd); GROUP=$2
SIMDRV=$ROOT/scripts/simdrv.sh; MXSAY=$B/bin/mxsay.exe
T=$B/test-output/mxsay-$GROUP; rm -rf "$T"; mkdir -p "$T"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ctl() { "$SIMDRV" ctl "$@" | tr -d '\r'; }
winpath() { echo "Z:${1//\//\\}"; }
# say RC ARGS...: runs mxsay with standard input from $IN; $out, $err, $ms.
say() {
  local want=$1 start; shift
  start=$(date +%s%N)
  timeout 120 "$SIMDRV" run "$MXSAY" "$@" <"${IN:-/dev/null}" >"$T/out" 2>"$T/err"; rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  out=$(tr -d '\r' <"$T/out"); err=$(tr -d '\r' <"$T/err")
  [ "$rc" = "$want" ] || fail "mxsay $*: exit $rc, expected $want (stderr: $err)"
}
spoken() { ctl transcript; }
stop_bytes() { ctl log | grep -c 'mode=1 len=1 ok=1 busy=0 data=06' || true; }
hold() { timeout 60 "$SIMDRV" run "$B/bin/hold_unit.exe" || fail "hold_unit"; }
# until_logged PATTERN: waits (60 s at most) until the unit's request log shows it.
until_logged() { for _ in $(seq 120); do ctl log | grep -q "$1" && return 0; sleep 0.5; done; fail "never logged: $1"; }
expect() { [ "$2" = "$3" ] || fail "$1: got $(printf %q "$2"), expected $(printf %q "$3")"; }

case $GROUP in
speak)
  printf '\xef\xbb\xbfFirst line\n\nSecond, \xe2\x80\x9cquoted\xe2\x80\x9d\n' >"$T/utf8.txt"
  printf 'Caf\xe9 na\xefve \x96 d\xe9j\xe0 vu\r\n' >"$T/ansi.txt" # Windows-1252
  printf '\xff\xfeG\0r\0\xfc\0\xdf\0\n\0' >"$T/utf16.txt"
  printf 'one\nthree words here\r\n' >"$T/stdin.txt"
  # name | stdin | arguments (one a line) | transcript | state line
  while IFS='|' read -r name input args want state; do
    ctl reset >/dev/null
    mapfile -t argv < <(printf '%b' "$args")
    argv=("${argv[@]//@/$T}")
    for i in "${!argv[@]}"; do [[ ${argv[$i]} == -f* ]] && argv[$i]=-f$(winpath "${argv[$i]#-f}"); done
    IN=${input:+$T/$input} say 0 "${argv[@]}"
    expect "$name: spoken" "$(spoken)" "$(printf '%b' "$want")"
    [ -z "$state" ] || ctl state | grep -qx "$state" || fail "$name: state lacks $state"
  done <<'CASES'
line||Hello from mxsay.|Hello from mxsay.|
words||one\ntwo|one two|
folded arguments||Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9e, Stra\xc3\x9fe \xe2\x80\x93 \xc5\x92uvre|Creme brulee, Strasse - OEuvre|
text after --||--\n-5 degrees|-5 degrees|
UTF-8 file, a text a line||-f@/utf8.txt|First line\nSecond, "quoted"|
ANSI file||-f@/ansi.txt|Cafe naive - deja vu|
UTF-16 file||-f@/utf16.txt|Gruss|
standard input|stdin.txt|-|one\nthree words here|
language by number||-l\n2\nHola|Hola|language=2
language by name||--language=German\nHallo|Hallo|language=5
CASES
  # --verbose names what it dropped; a text of nothing speakable says so.
  ctl reset >/dev/null
  say 0 -v "a☺b"
  expect "dropped" "$(spoken)" "ab"
  grep -q 'dropped U+263A (1 time)' <<<"$err" || fail "--verbose does not name U+263A: $err"
  say 0 "中文"
  grep -q 'nothing to speak' <<<"$err" || fail "no warning for a text with nothing to speak: $err"
  expect "nothing spoken" "$(spoken)" "ab" ;;

status)
  ctl reset >/dev/null; ctl firmware 0x105 >/dev/null; ctl ready 7 >/dev/null
  say 0 --status
  expect "--status" "$out" "$(printf 'channel: open\nfirmware: 0x0105\nready: 0x00000007')"
  ctl report 41 42 >/dev/null
  say 0 --marks -c 2
  expect "--marks -c 2" "$out" "$(printf '0x41\n0x42')"
  ctl report 43 >/dev/null
  say 3 --marks -c 2 -t 1
  expect "--marks short of its count" "$out" "0x43"
  say 0 --marks -t 0.5
  expect "--marks for 0.5 s" "$out" ""
  [ "$(stop_bytes)" = 0 ] || fail "--marks sent a stop byte"
  # Without the unit: one line on stderr that says what to do, exit 1.
  ctl unplug >/dev/null
  for args in --status "Hello" "-n Hello" --marks --pause "-l 1"; do
    # shellcheck disable=SC2086
    say 1 $args
    [ "$(wc -l <<<"$err")" = 1 ] && grep -q 'is the mxusb driver loaded and the unit plugged in?' <<<"$err" ||
      fail "mxsay $args without the unit: $err"
    [ "$args" != --status ] || expect "--status without the unit" "$(head -n 1 <<<"$out")" "channel: closed"
  done
  ctl replug >/dev/null
  # Usage errors: exit 2, one line; --help lists the exit codes.
  for args in "" --bogus "-l 9 x" "-t 0 x" "--status x" "-f Z:\\no\\such.txt"; do
    # shellcheck disable=SC2086
    say 2 $args
    [ "$(wc -l <<<"$err")" = 1 ] || fail "mxsay $args: not one line: $err"
  done
  say 0 --help
  for code in 0 1 2 3 130; do grep -qE "^  $code " <<<"$out" || fail "--help lacks exit code $code"; done
  say 0 --version
  grep -q "^mxsay $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$B/CMakeCache.txt") " <<<"$out" ||
    fail "--version: $out" ;;

wait)
  # The index byte ends the wait at once; a unit that never reports one
  # makes mxsay wait its timeout, exit 3 and stop the speech.
  ctl reset >/dev/null
  say 0 -v "Waited for."
  grep -q 'index byte 0x01 (1 of 1)' <<<"$err" || fail "no index byte reported: $err"
  [ "$(stop_bytes)" = 0 ] || fail "a finished text was followed by a stop byte"
  ctl reset >/dev/null; ctl report 77 >/dev/null; hold
  say 3 -t 1.5 "Never spoken."
  [ "$ms" -ge 1500 ] || fail "the timeout of 1.5 s ended after $ms ms"
  [ "$ms" -le 15000 ] || fail "the timeout of 1.5 s ended after $ms ms"
  grep -q '0 of 1 index bytes within 1.5 s' <<<"$err" || fail "the stale byte 0x77 was taken: $err"
  stops=$(stop_bytes)
  [ "$stops" -ge 1 ] || fail "no stop byte after the timeout"
  say 0 -n "Not waited for."
  expect "-n: stop bytes" "$(stop_bytes)" "$stops"
  # Ctrl+C while waiting stops the speech; while --marks runs, it does not.
  # (The text's 0x0B, or the reader's first poll, shows mxsay is waiting.)
  for args in "Interrupted.|mode=0 len=1 ok=1 busy=0 data=0b$" "--marks|mode=2"; do
    ctl reset >/dev/null; hold
    "$SIMDRV" run "$MXSAY" "${args%|*}" >/dev/null 2>"$T/err" & pid=$!
    until_logged "${args#*|}"
    kill -INT "$pid"; wait "$pid"; rc=$?
    expect "Ctrl+C on mxsay ${args%|*}: exit" "$rc" 130
    stops=$(stop_bytes)
    [ "${args%|*}" = --marks ] && [ "$stops" != 0 ] && fail "Ctrl+C on --marks sent a stop byte"
    [ "${args%|*}" = --marks ] || [ "$stops" -ge 1 ] || fail "Ctrl+C did not stop the speech"
  done
  # An unplug while waiting ends the wait with exit 1.
  ctl reset >/dev/null; hold
  "$SIMDRV" run "$MXSAY" -t 60 "Unplugged." >/dev/null 2>"$T/err" & pid=$!
  until_logged "mode=0 len=1 ok=1 busy=0 data=0b$"; ctl unplug >/dev/null
  timeout 30 tail --pid="$pid" -f /dev/null; wait "$pid"; rc=$?
  expect "unplugged while waiting: exit" "$rc" 1
  ctl replug >/dev/null
  # A unit that speaks in real time (when the driver host has a rate): the
  # wait lasts as long as the speech; -n leaves the unit speaking.
  ctl reset >/dev/null
  if ctl rate 20 >/dev/null 2>&1; then
    text="Twenty characters a second, spoken whole."
    say 0 "$text"
    [ "$ms" -ge 1500 ] || fail "mxsay returned after $ms ms, before the unit spoke ${#text} characters at 20 a second"
    say 0 -n "$text"
    sleep 4
    expect "spoken in real time" "$(spoken)" "$(printf '%s\n%s' "$text" "$text")"
    ctl reset >/dev/null
  else
    echo "note: this driver host speaks instantly (no rate): the real-time checks did not run"
  fi ;;
*) fail "unknown group $GROUP" ;;
esac
echo "mxsay_$GROUP: $failures failure(s)"
[ "$failures" = 0 ]
