#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the fuzz targets (fuzz/) for longer than the test command does:
# SECONDS each (default 600), one after another, from the checked-in seeds and
# the corpus that earlier runs grew in build/fuzz/fuzz-work/NAME/corpus, after
# the crash inputs kept in fuzz/regressions/. Prints one line per target
# (executions, executions a second, corpus size, result) and exits nonzero
# when any target crashed; the input that did it is then in
# build/fuzz/fuzz-work/NAME/artifacts/ and the report in .../last.log.
#   bash scripts/fuzz.sh [SECONDS [TARGET...]]      e.g. fuzz.sh 60 sim_model
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
case $seconds in ''|*[!0-9]*) echo "usage: fuzz.sh [SECONDS [TARGET...]]" >&2; exit 2 ;; esac

bash scripts/setup.sh || exit 1
cmake --preset fuzz -DMX_FUZZ_SECONDS="$seconds" >/dev/null || exit 1
cmake --build --preset fuzz -j2 >/dev/null || { cmake --build --preset fuzz -j1 2>&1 | tail -n 30; exit 1; }

filter='^fuzz_'
if [ $# -gt 0 ]; then
  filter="^fuzz_($(IFS='|'; echo "$*"))(_regressions)?\$"
fi
ctest --preset fuzz -R "$filter"
status=$?
# Back to the test command's bound, so a plain ctest in the tree stays short.
cmake --preset fuzz >/dev/null

printf '\n%-18s %14s %10s %8s  %s\n' target executions exec/s corpus result
for log in build/fuzz/fuzz-work/*/last.log; do
  name=$(basename "$(dirname "$log")")
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -n 1)
  speed=$(sed -nE 's/.* exec\/s: ([0-9]+) .*/\1/p' "$log" | tail -n 1)
  corpus=$(sed -nE 's/.* corp: ([0-9]+)\/.*/\1/p' "$log" | tail -n 1)
  result=clean
  grep -qE '^==[0-9]+==ERROR|deadly signal|invariant failed|SUMMARY: ' "$log" &&
    result="CRASH: $(grep -m1 -E 'SUMMARY: |invariant failed' "$log" | cut -c1-90)"
  printf '%-18s %14s %10s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${corpus:-?}" "$result"
done
exit $status
