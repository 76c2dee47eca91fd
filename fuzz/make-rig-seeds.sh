#!/usr/bin/env bash
# Seeds for the rig reader fuzz target: Debian's AmbDec presets, a layout
# file, a decoder file and --speakers strings, each behind the byte that
# names its format (0 AmbDec, 1 layout, 2 decoder, 3 speakers).
set -euo pipefail
dir=$1
mkdir -p "$dir"
seed() {  # name, format byte, file
  { printf "\\x$2"; cat "$3"; } > "$dir/$1"
}
for preset in /usr/share/ambdec/presets/*.ambdec; do
  [ -e "$preset" ] && seed "$(basename "$preset")" 00 "$preset"
done
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
cat > "$tmp" <<'JSON'
{"Name": "studio", "LoudspeakerLayout": {"Name": "ITU 5.0", "Loudspeakers": [
  {"Azimuth": 30, "Elevation": 0, "Radius": 2.0, "Name": "FL", "Channel": 1},
  {"Azimuth": -30, "Elevation": 0, "Radius": 2.0, "Name": "FR", "Channel": 2},
  {"Azimuth": 110, "Elevation": 0, "Radius": 1.7, "Name": "SL", "Channel": 5, "Gain": 0.9},
  {"Azimuth": -110, "Elevation": 0, "Radius": 1.7, "Name": "SR", "Channel": 6, "Gain": 0.9},
  {"Azimuth": 0, "Elevation": 0, "Radius": 2.2, "Name": "C", "Channel": 3}],
  "SilentChannels": [{"Name": "LFE", "Channel": 4}]}}
JSON
seed layout.json 01 "$tmp"
# A decoder file: a first-order horizontal decoder for a square.
cat > "$tmp" <<'JSON'
{"Name": "square", "Description": "square, allrad",
 "Decoder": {"Name": "square", "Method": "allrad", "Order": 1, "Horizontal": true,
  "ExpectedInputNormalization": "sn3d", "InputNormalization": "sn3d", "Bands": 2,
  "Matrix": [[0.35, 0.35, 0, 0.35], [0.35, -0.35, 0, 0.35], [0.35, -0.35, 0, -0.35], [0.35, 0.35, 0, -0.35]],
  "Weights": [1, 1], "WeightsAlreadyApplied": false,
  "HighFrequencyMatrix": [[0.35, 0.35, 0, 0.35], [0.35, -0.35, 0, 0.35], [0.35, -0.35, 0, -0.35], [0.35, 0.35, 0, -0.35]],
  "HighFrequencyWeights": [1.2, 0.85], "CrossoverFrequency": 400.0, "CrossoverRatioDb": 0.0,
  "NearField": true, "NearFieldPerSpeaker": false, "ReferenceRadius": 2.0,
  "DelayCompensation": true, "LevelCompensation": true, "ImaginarySpeakers": "drop",
  "Gains": [1, 1, 1, 1], "DelaysMs": [0, 0, 0, 0], "Routing": [1, 2, 3, 4]},
 "LoudspeakerLayout": {"Name": "square", "Loudspeakers": [
  {"Azimuth": 45, "Radius": 2, "Channel": 1}, {"Azimuth": -45, "Radius": 2, "Channel": 2},
  {"Azimuth": -135, "Radius": 2, "Channel": 3}, {"Azimuth": 135, "Radius": 2, "Channel": 4}]}}
JSON
seed decoder.json 02 "$tmp"
printf '30,-30,110,-110,0' > "$tmp" && seed speakers.txt 03 "$tmp"
printf 'L:1@30,R:2@-30,C:3@0,LFE:4,Ls:5@110/10@2.5,Rs:6@-110' > "$tmp" && seed named.txt 03 "$tmp"
