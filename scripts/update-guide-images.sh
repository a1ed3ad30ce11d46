#!/usr/bin/env bash
# Regenerates everything docs/guide.md and docs/architecture.md show from the build: the
# diagrams, the editor screenshots the editor tests draw into build/test-output, the zqr-render
# examples (their pictures and report tables) and a zqr-bridge status sample. Both tools run with a private /dev/shm, so
# a bridge a DAW is using is never touched. Commit docs/ afterwards.
#   BUILD_DIR   build folder to use (default: build, configured when missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build}"
guide=docs/guide.md
images=docs/images
render="$build/tools/zqr-render/zqr-render"
bridge="$build/tools/zqr-bridge/zqr-bridge"
private_shm=tests/private-shm.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$images"

[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target zqr_send_editor_test sum_editor_test zqr-render zqr-bridge zqr_doc_diagrams

# A PNG for the guide: metadata (dates) stripped so an unchanged picture stays byte-identical.
keep_png() { # source name
  [ -f "$1" ] || { echo "missing $1" >&2; exit 1; }
  convert "$1" -strip -define png:compression-level=9 "$images/$2"
}

# Replaces the lines between "<!-- NAME -->" and "<!-- /NAME -->" in the guide with a file.
fill_block() { # name file
  awk -v begin="<!-- $1 -->" -v end="<!-- /$1 -->" -v with="$2" '
    $0 == begin { print; while ((getline line < with) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    ! skipping { print }' "$guide" > "$work/guide.md"
  cp "$work/guide.md" "$guide"
}

fenced() { # file -> the same inside a code fence
  { echo '```'; cat "$1"; echo '```'; } > "$1.md"
  echo "$1.md"
}

# 0. The diagrams the build draws.
keep_png "$build/docs-images/architecture.png" architecture.png
keep_png "$build/docs-images/signal-flow.png" signal-flow.png

# 1. Editor screenshots, as the editor tests draw them.
ctest --test-dir "$build" -R '^(zqr_send_editor_test|sum_editor_test)$' --output-on-failure
shots="$build/test-output"
keep_png "$shots/sum-editor/sum-editor-50-populated.png" sum-editor-working.png
keep_png "$shots/sum-editor/sum-editor-50-empty.png" sum-editor-no-sends.png
keep_png "$shots/send-editor/send-editor-50-connected-basic.png" send-editor-working.png
keep_png "$shots/send-editor/send-editor-50-no-sum-basic.png" send-editor-no-sum.png

# 2. The zqr-render examples, with the guide's own command lines.
"$render" --quiet --demo-stems "$work/stems" --demo-length 12
stems=("$work/stems/drums.wav" "$work/stems/bass.wav" "$work/stems/keys.wav")

example() { # name, then the settings
  local name=$1
  shift
  "$private_shm" "$render" --quiet "${stems[@]}" "$@" -o "$work/$name"
  keep_png "$work/$name/gain-reduction.png" "render-$name.png"
  # The settings and the level table of the report; paths and timings vary by machine.
  awk '/^(Sum|Sends): / { print } /^Track / { table = 1 } table && NF == 0 { table = 0 } table { print }' \
    "$work/$name/report.txt" > "$work/$name/excerpt.txt"
  fill_block "render-$name" "$(fenced "$work/$name/excerpt.txt")"
}
example independent --sum threshold=-24
example joined --sum threshold=-24 --sum unison=100
example no-drums --sum threshold=-24 --sum unison=100 --send 1:advanced=on --send 1:sendtosum=0

# 3. zqr-bridge status while a render plays five Sends and a Sum on Bus 2 (the render is
# stopped once the sample is taken).
"$private_shm" sh -c '
  "$1" --quiet --demo --demo-length 120 --bus 2 -o "$3/live" > /dev/null 2>&1 &
  render=$!
  taken=1
  for attempt in $(seq 1 600); do
    if "$2" status --colour never > "$3/status.txt" 2>&1 && [ "$(grep -c " live " "$3/status.txt")" -ge 6 ]; then
      taken=0
      break
    fi
    sleep 0.2
  done
  kill "$render" 2> /dev/null || true
  wait "$render" 2> /dev/null || true
  exit $taken
' sh "$render" "$bridge" "$work"
fill_block zqr-bridge-status "$(fenced "$work/status.txt")"

du -h "$images"/*.png
echo "Updated $guide and $images; look at the pictures, then commit docs/."
