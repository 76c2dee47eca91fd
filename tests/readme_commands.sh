#!/usr/bin/env bash
# The README's commands as a newcomer runs them: every ```sh block after the
# first command (scripts/readme-commands.sh), in a copy of the source tree
# whose build/ is this build, with HOME in a folder of its own. Passes when
# every command succeeds, the copy's git status is clean afterwards (the
# commands wrote nothing but ignored files) and HOME holds only what the user
# installs put there.
# Usage: readme_commands.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
for program in sox git; do
  command -v "$program" >/dev/null || { echo "skipped: the README's commands need $program"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/readme-commands-XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree
home=$work/home
mkdir -p "$tree" "$home"

# The tree as it stands (tracked and untracked files that git does not ignore).
(cd "$source_dir" && git ls-files -co --exclude-standard -z |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  xargs -0 cp --parents -t "$tree")
ln -s "$build_dir" "$tree/build"
git -C "$tree" init -q
echo /build >> "$tree/.git/info/exclude"
git -C "$tree" add -A
git -C "$tree" -c user.name=test -c user.email=test@invalid commit -qm tree

"$source_dir/scripts/readme-commands.sh" "$tree/README.md" > "$work/readme.sh"
start=$(date +%s)
if ! (cd "$tree" && env -u XDG_DATA_HOME HOME="$home" PATH="/usr/bin:/bin:/usr/sbin:/sbin" \
        bash -euo pipefail "$work/readme.sh") > "$work/log" 2>&1; then
  tail -n 40 "$work/log"
  echo "readme_commands: a README command failed (the last lines of its output above)" >&2
  exit 1
fi
echo "readme_commands: every README block ran in $(( $(date +%s) - start )) s"

status=$(git -C "$tree" status --porcelain)
if [ -n "$status" ]; then
  echo "readme_commands: the README's commands left files git does not ignore:" >&2
  echo "$status" >&2
  exit 1
fi
found=$(cd "$home" && find . -type f | sort | tr '\n' ' ')
expected="./.local/bin/bformat-decode ./.local/bin/vst-describe ./.lv2/KivAmbiDec2o.lv2/KivAmbiDec2o.so \
./.lv2/KivAmbiDec2o.lv2/KivAmbiDec2o.ttl ./.lv2/KivAmbiDec2o.lv2/KivAmbiDec2o_ui.so \
./.lv2/KivAmbiDec2o.lv2/manifest.ttl ./.lv2/KivAmbiDec2o.lv2/presets.ttl ./.vst/KivAmbiDec2o.so "
# The rig edition where it is built: its bundle's files, its VST file and the
# shipped decoders, which the user installs put in the user's decoder folder.
if [ -d "$build_dir/lv2/KivAmbiDecRig.lv2" ]; then
  expected=$( { printf '%s\n' $expected
    (cd "$build_dir/lv2" && find KivAmbiDecRig.lv2 -type f | sed 's|^|./.lv2/|')
    (cd "$build_dir/rig-decoders" && find . -name '*.json' | sed 's|^\./|./.local/share/kivambidec-rig/decoders/|')
    echo ./.vst/KivAmbiDecRig.so; } | sort | tr '\n' ' ')
fi
if [ "$found" != "$expected" ]; then
  echo "readme_commands: HOME after the user installs holds: $found" >&2
  echo "expected: $expected" >&2
  exit 1
fi
echo "readme_commands: git status clean; HOME holds the user installs only"
