#!/usr/bin/env bash
# Formats the project's C++ files with .clang-format, or with --check fails (listing them) when
# any file is not formatted. The fixtures under tests/fixtures are data and stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp' | grep -v '^tests/fixtures/')
if [[ "${1:-}" == "--check" ]]; then
  report="$(mktemp)"
  trap 'rm -f "$report"' EXIT
  if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
    grep -o '^[^:]*:[0-9]*:' "$report" | cut -d: -f1 | sort -u | sed 's/^/format: not formatted: /'
    echo "format: run 'make format' to format them" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi
