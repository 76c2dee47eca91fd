#!/usr/bin/env bash
# The LV2 bundle's two libraries export their entry points and nothing else
# of ours: the DSP library lv2_descriptor, the UI library lv2ui_descriptor.
set -euo pipefail
dsp=$1
ui=$2
check() {  # library, expected
  local exported
  exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
  if [ "$exported" != "$2 " ]; then
    echo "$1 exports: $exported"
    echo "expected:   $2"
    exit 1
  fi
  echo "$(basename "$1") exports: $exported"
}
check "$dsp" lv2_descriptor
check "$ui" lv2ui_descriptor
