#!/usr/bin/env bash
# The plug-in exports its entry points and the layout list, and nothing else
# of its own code; the symbols another plug-in exports, sorted, in $2.
set -euo pipefail
plugin=$1
exported=$(nm -D --defined-only "$plugin" | awk '{print $3}' | sort | tr '\n' ' ')
expected="${2:-DecList VSTPluginMain main} "
if [ "$exported" != "$expected" ]; then
  echo "exported symbols: $exported"
  echo "expected:         $expected"
  exit 1
fi
# The two entry names are one function.
addr() { nm -D --defined-only "$plugin" | awk -v s="$1" '$3 == s {print $1}'; }
[ "$(addr VSTPluginMain)" = "$(addr main)" ] || { echo "main is not VSTPluginMain"; exit 1; }
echo "exports: $exported"
