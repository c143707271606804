#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# mxsay_test.sh - mxsay.exe on the driver host, run as a script runs it: mxsay_test.sh BUILD GROUP
#   speak   a line, words, folding, a file in three encodings, stdin, languages
#   status  --status with and without the unit, --marks, usage errors, --help
#   wait    the wait for the index byte, its timeout, -n, Ctrl+C, an unplug
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
B=$(cd "$1" && pwd); GROUP=$2
SIMDRV=$ROOT/scripts/simdrv.sh; MXSAY=$B/bin/mxsay.exe
T=$B/test-output/mxsay-$GROUP; rm -rf "$T"; mkdir -p "$T"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { [ "$2" = "$3" ] || fail "$1: got $(printf %q "$2"), expected $(printf %q "$3")"; }
ctl() { "$SIMDRV" ctl "$@" | tr -d '\r'; }
# say RC ARGS...: mxsay with standard input from $IN; sets $out, $err, $ms.
say() {
  local want=$1 start; shift
  start=$(date +%s%N)
  timeout 120 "$SIMDRV" run "$MXSAY" "$@" <"${IN:-/dev/null}" >"$T/out" 2>"$T/err"; rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  out=$(tr -d '\r' <"$T/out"); err=$(tr -d '\r' <"$T/err")
  [ "$rc" = "$want" ] || fail "mxsay $*: exit $rc, expected $want (stderr: $err)"
}
stop_bytes() { ctl log | grep -c 'mode=1 len=1 ok=1 busy=0 data=06$'; }
hold() { timeout 60 "$SIMDRV" run "$B/bin/hold_unit.exe" || fail "hold_unit: exit $?"; }
# Starts mxsay ARGS in the background ($pid) once the unit is held, and
# returns when the request log shows PATTERN (60 s at most).
start_held() {
  local pattern=$1; shift
  ctl reset >/dev/null; hold
  "$SIMDRV" run "$MXSAY" "$@" >/dev/null 2>"$T/err" & pid=$!
  for _ in $(seq 120); do ctl log | grep "$pattern" >/dev/null && return; sleep 0.5; done # all of it read: no SIGPIPE
  fail "mxsay $*: never logged $pattern"
}
SENT_TEXT='mode=0 len=1 ok=1 busy=0 data=0b$' POLLED='mode=2'

case $GROUP in
speak)
  printf '\xef\xbb\xbfFirst line\n\nSecond, \xe2\x80\x9cquoted\xe2\x80\x9d\n' >"$T/utf8.txt"
  printf 'Caf\xe9 na\xefve \x96 d\xe9j\xe0 vu\r\n' >"$T/ansi.txt" # Windows-1252
  printf '\xff\xfeG\0r\0\xfc\0\xdf\0\n\0' >"$T/utf16.txt"
  printf 'one\nthree words here\r\n' >"$T/stdin.txt"
  WT="Z:${T//\//\\}"
  # name | stdin | arguments (\n between them; @ is the output folder) | transcript | state line
  while IFS='|' read -r name input args want state; do
    ctl reset >/dev/null
    mapfile -t argv < <(printf "%b" "$args")
    argv=("${argv[@]//@/$WT}")
    IN=${input:+$T/$input} say 0 "${argv[@]}"
    expect "$name: spoken" "$(ctl transcript)" "$(printf '%b' "$want")"
    [ -z "$state" ] || ctl state | grep -x "$state" >/dev/null || fail "$name: state lacks $state: $(ctl state | tr '\n' ' ')"
  done <<'CASES'
line||Hello from mxsay.|Hello from mxsay.|
words||one\ntwo|one two|
folded arguments||Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9e, Stra\xc3\x9fe \xe2\x80\x93 \xc5\x92uvre|Creme brulee, Strasse - OEuvre|
text after --||--\n-5 degrees|-5 degrees|
UTF-8 file, a text a line||-f@\\utf8.txt|First line\nSecond, "quoted"|
ANSI file||-f@\\ansi.txt|Cafe naive - deja vu|
UTF-16 file||-f@\\utf16.txt|Gruss|
standard input|stdin.txt|-|one\nthree words here|
language by number||-l\n2\nHola|Hola|language=2
language by name||--language=German\nHallo|Hallo|language=5
CASES
  # --verbose names what it dropped; a text of nothing speakable says so.
  ctl reset >/dev/null
  say 0 -v "a☺b"
  grep -q 'dropped U+263A (1 time)' <<<"$err" || fail "--verbose does not name U+263A: $err"
  say 0 "中文"
  grep -q 'nothing to speak' <<<"$err" || fail "no warning for a text with nothing to speak: $err"
  expect "dropped" "$(ctl transcript)" "ab" ;;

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
  expect "--marks for 0.5 s: bytes, stop bytes" "$out $(stop_bytes)" " 0"
  # Without the unit: exit 1 and one line on stderr that says what to do.
  ctl unplug >/dev/null
  for args in --status "Hello" "-n Hello" --marks --pause "-l 1"; do
    say 1 $args
    [ "$(wc -l <<<"$err")" = 1 ] && grep -q 'is the mxusb driver loaded and the unit plugged in?' <<<"$err" ||
      fail "mxsay $args without the unit: $err"
    [ "$args" != --status ] || expect "--status without the unit" "${out%%$'\n'*}" "channel: closed"
  done
  ctl replug >/dev/null
  # Usage errors: exit 2, one line. --help lists the exit codes.
  for args in "" --bogus "-l 9 x" "-t 0 x" "--status x" "-f Z:\\no\\such.txt"; do
    say 2 $args
    [ "$(wc -l <<<"$err")" = 1 ] || fail "mxsay $args: not one line: $err"
  done
  say 0 --help
  for code in 0 1 2 3 130; do grep -qE "^  $code " <<<"$out" || fail "--help lacks exit code $code: $out"; done ;;

wait)
  # The index byte ends the wait, and the unit is left alone after it.
  ctl reset >/dev/null
  say 0 -v "Waited for."
  grep -q 'index byte 0x01 (1 of 1)' <<<"$err" || fail "no index byte reported: $err"
  expect "stop bytes after a spoken text" "$(stop_bytes)" 0
  # A unit that never reports: mxsay waits its timeout, not for the byte
  # that was waiting from before, exits 3 and stops the speech. -n never stops it.
  ctl reset >/dev/null; ctl report 77 >/dev/null; hold
  say 3 -t 1.5 "Never spoken."
  [ "$ms" -ge 1500 ] && [ "$ms" -le 15000 ] || fail "the timeout of 1.5 s ended after $ms ms"
  grep -q '0 of 1 index bytes within 1.5 s' <<<"$err" || fail "a byte from before was counted: $err"
  stops=$(stop_bytes)
  [ "$stops" -ge 1 ] || fail "stop bytes after the timeout: $stops"
  say 0 -n "Not waited for."
  expect "-n: stop bytes" "$(stop_bytes)" "$stops"
  # Ctrl+C while waiting stops the speech; on --marks, which sends nothing, it does not.
  for run in "Interrupted.|$SENT_TEXT|1" "--marks|$POLLED|0"; do
    IFS='|' read -r args pattern stops <<<"$run"
    start_held "$pattern" "$args"
    kill -INT "$pid"; wait "$pid"; rc=$?
    expect "Ctrl+C on mxsay $args: exit, stop bytes" "$rc $(stop_bytes)" "130 $stops"
  done
  # An unplug while waiting ends the wait with exit 1.
  start_held "$SENT_TEXT" -t 60 "Unplugged."
  ctl unplug >/dev/null
  timeout 30 tail --pid="$pid" -f /dev/null; wait "$pid"; rc=$?
  expect "unplugged while waiting: exit" "$rc" 1
  ctl replug >/dev/null ;;
*) fail "unknown group $GROUP" ;;
esac
echo "mxsay_$GROUP: $failures failure(s)"
[ "$failures" = 0 ]
