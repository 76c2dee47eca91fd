#!/usr/bin/env bash
# Shared objects that must not need a library: $1 an extended regular
# expression of library names, then the files; each file's NEEDED entries
# (readelf -d) are printed, and any that match fail the check.
set -euo pipefail
forbidden=$1
shift
[ $# -gt 0 ] || { echo "check_needed.sh: no files given"; exit 2; }
status=0
for file in "$@"; do
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ -n "$needed" ] || { echo "$file: no NEEDED entries read (not a shared object?)"; exit 1; }
  echo "$file needs: $needed"
  for lib in $needed; do
    if [[ $lib =~ $forbidden ]]; then
      echo "$file: needs $lib, which it may not ($forbidden)"
      status=1
    fi
  done
done
exit $status
