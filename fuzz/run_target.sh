#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes one target for a bounded time, from its checked-in seeds and the
# corpus that earlier runs of this build tree grew. Exits nonzero when the
# target crashed, hung or ran out of memory; the input that did it is kept in
# WORK/artifacts/ and its report in WORK/last.log.
#   run_target.sh BINARY SECONDS MAX_LEN SEEDS WORK
set -uo pipefail
bin=$1 seconds=$2 max_len=$3 seeds=$4 work=$5
mkdir -p "$work/corpus" "$work/artifacts"
"$bin" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" \
  >"$work/last.log" 2>&1
status=$?
# The progress lines are many; the report of a crash and the figures are not.
grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)|^INFO:' "$work/last.log" | tail -n 60
echo "exit status $status"
exit $status
