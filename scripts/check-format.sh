#!/usr/bin/env bash
# Lists the C++ files that differ from .clang-format and exits 1 if any do
# (0 if none). Files named as arguments are checked, else every tracked
# .cpp and .h. Without clang-format it says so and exits 0.
#   scripts/check-format.sh              # the whole tree
#   scripts/check-format.sh FILE...      # some files
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (Debian clang-format); nothing checked"
  exit 0
fi
cd "$root"
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
differ=()
for f in "${files[@]}"; do
  # Any warning (or error) on a file: it is not as the style writes it.
  out=$("$format" --style=file --dry-run "$f" 2>&1) || true
  [ -z "$out" ] || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
  printf '%s\n' "${differ[@]}"
  echo "check-format: ${#differ[@]} of ${#files[@]} files differ from .clang-format" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format writes them"
