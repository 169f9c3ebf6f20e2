#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for a bounded time, several at once, and lists what they
# found:   run-all.sh BUILD_DIR SECONDS [PARALLEL] [NAME...]
# Each writes its new inputs to BUILD_DIR/fuzz/runs/NAME/corpus and any crash, leak or
# time-out input to BUILD_DIR/fuzz/runs/NAME/artifacts. Exits non-zero when one was found.
set -uo pipefail
build=$1 seconds=$2 parallel=${3:-2}
shift 3 2>/dev/null || shift $#
here=$(cd "$(dirname "$0")" && pwd)
names=("$@")
if ((${#names[@]} == 0)); then
  for f in "$here"/targets/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
run_one() {
  local name=$1 work="$build/fuzz/runs/$1"
  mkdir -p "$work"
  if "$here/run.sh" "$build/bin/fuzz_$name" "$here/corpus/$name" "$work" "$seconds" >"$work/log.txt" 2>&1; then
    echo "fuzz $name: $(grep -a -m1 -o 'Done [0-9]* runs in [0-9]* second' "$work/log.txt" || echo done)"
  else
    echo "fuzz $name: FOUND $(ls "$work/artifacts" | tr '\n' ' ') (log: $work/log.txt)"
  fi
}
export -f run_one
export build seconds here
printf '%s\n' "${names[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}' | tee "$build/fuzz/summary.txt"
! grep -q FOUND "$build/fuzz/summary.txt"
