#!/usr/bin/env bash
# Prints, as one shell script, every ```sh block of a Markdown file (default:
# the README) in order, except the blocks whose opening line follows a line
# "<!-- not run: REASON -->". Each block is preceded by a comment giving its
# line in the file, so that a failing command can be found.
set -euo pipefail
file=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/README.md}
awk -v file="$file" '
  /^```sh[[:space:]]*$/ && !inside {
    inside = 1
    run = previous !~ /^<!-- not run:/
    if (run) printf "\n# %s, line %d\n", file, NR
    next
  }
  /^```/ && inside { inside = 0; previous = $0; next }
  inside && run { print }
  { previous = $0 }
' "$file"
