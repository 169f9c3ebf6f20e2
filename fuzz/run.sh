#!/usr/bin/env bash
# Runs one fuzzer for a bounded time on its checked-in seeds, keeping what it finds apart:
#   run.sh FUZZER SEED_DIR WORK_DIR SECONDS [libFuzzer options...]
# New inputs go to WORK_DIR/corpus, crash, leak and time-out inputs to WORK_DIR/artifacts
# (copy one into the seed folder once its fault is fixed). Exits non-zero on a finding.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
shift 4
mkdir -p "$work/corpus" "$work/artifacts"
if [ -n "$(ls -A "$work/artifacts")" ]; then  # an earlier run's findings, kept aside
  mkdir -p "$work/previous" && mv "$work/artifacts"/* "$work/previous/"
fi
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds"
