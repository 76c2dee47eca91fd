#!/usr/bin/env bash
# Small valid sound files for the input fuzz target to start from: WAV,
# WAVE-EX flagged as Ambisonic B-format, float WAV, FLAC, AIFF, a single frame.
set -euo pipefail
dir=$1
mkdir -p "$dir"
noise() { sox -n -r 48000 "$@" synth 0.0004 whitenoise vol 0.5; }
noise -c 5 -b 16 "$dir/s5.wav"
noise -c 9 -e floating-point -b 32 "$dir/s9f.wav"
noise -c 5 -b 16 "$dir/s5.flac"
noise -c 4 -b 24 "$dir/s4.aiff"
noise -c 3 -b 16 "$dir/s3.wav"
sox -n -r 44100 -c 5 -b 16 "$dir/one-frame.wav" trim 0 1s
# The WAVE-EX sub-format of sox's five-channel file, made the B-format one.
cp "$dir/s5.wav" "$dir/s5.amb"
printf '\x01\x00\x00\x00\x21\x07\xd3\x11\x86\x44\xc8\xc1\xca\x00\x00\x00' |
  dd of="$dir/s5.amb" bs=1 seek=44 conv=notrunc status=none
