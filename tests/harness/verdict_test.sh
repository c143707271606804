#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The harness's verdict on a Windows test program: runs verdict_probe.exe
# through the CTest emulator (scripts/wine-run) in each of its modes and
# checks that only the clean run passes. Each failing mode must also show
# that the probe ran, so a probe that never started cannot pass for it.
#
#   verdict_test.sh BITS PROBE.exe
set -uo pipefail
bits=$1 probe=$2
run=$(dirname "$0")/../../scripts/wine-run
failures=0

for mode in pass crash vanish crash-at-exit; do
  out=$("$run" "$bits" "$probe" "$mode" 2>&1)
  status=$?
  if ! grep -q "verdict_probe: $mode" <<<"$out"; then
    echo "FAIL $mode: the probe did not run (status $status)"; echo "$out" | tail -n 5
    failures=$((failures + 1)); continue
  fi
  expected=failure; [ "$mode" = pass ] && expected=0
  if [ "$( [ "$status" -eq 0 ] && echo 0 || echo failure)" = "$expected" ]; then
    echo "ok   $mode: status $status"
  else
    echo "FAIL $mode: got status $status, expected $expected"; echo "$out" | tail -n 5; failures=$((failures + 1))
  fi
done

# With Wine's debugger attached (as Wine starts it unless told otherwise) a
# crashed program can still end with exit 0; the crash report alone must
# then fail the run.
out=$(WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=b" "$run" "$bits" "$probe" crash 2>&1)
status=$?
[ "$status" -ne 0 ] && echo "ok   crash with the debugger on: status $status" ||
  { echo "FAIL crash with the debugger on: got status 0"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
