#!/bin/sh
# The help of every subcommand of a program, as a section for help2man to
# include in the program's manual page.
set -e
program=$1
name=$(basename "$program")
echo "[SUBCOMMANDS]"
"$program" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && /^  [a-z]/ {print $1}' |
  while read -r sub; do
    echo ".SS $sub"
    echo ".nf"
    "$program" "$sub" --help | sed -e "s|$program|$name|g" -e 's/\\/\\e/g' -e 's/^\./\\\&./'
    echo ".fi"
  done
echo "[EXIT STATUS]"
"$program" --help | sed -n 's/^Exit status: //p'
