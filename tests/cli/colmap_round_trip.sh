#!/usr/bin/env bash
# Exports the sample's run and has COLMAP itself triangulate it with the poses held fixed: every match
# must come back as a three-view point, with a small mean reprojection error.
set -euo pipefail
cli=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=$source_dir/data/sample
export QT_QPA_PLATFORM=offscreen
"$cli" run --image1 "$sample/image1.png" --image2 "$sample/image2.png" --image3 "$sample/image3.png" \
  --cameras "$sample/P1.P" "$sample/P2.P" "$sample/P3.P" --out "$work/run" > /dev/null
# The export folder's name holds a space and a quote: the commands the export prints run as printed.
out="$work/colmap it's"
"$cli" export --format colmap --from "$work/run" --out "$out" > "$work/export.txt"
matches=$(wc -l < "$work/run/matches.matches")
sed -n '/^Triangulate/,$p' "$work/export.txt" | tail -n +2 > "$work/commands.sh"
grep -q "mkdir -p" "$work/commands.sh" || { echo "no mkdir in what export printed:"; cat "$work/export.txt"; exit 1; }
sh "$work/commands.sh" > "$work/triangulator.log" 2>&1 || { cat "$work/commands.sh" "$work/triangulator.log"; exit 1; }
# The folders the export made have the umask's mode, as mkdir's.
[ "$(stat -c %a "$out/sparse")" = "$(mkdir "$work/probe" && stat -c %a "$work/probe")" ] ||
  { echo "sparse/ has mode $(stat -c %a "$out/sparse")"; exit 1; }
ln -s "$out/triangulated" "$work/model"
colmap model_analyzer --path "$work/model" > "$work/analysis.txt" 2>&1
cat "$work/analysis.txt" | grep -E "Points|Mean track length|Mean reprojection error"
points=$(sed -n 's/.*Points: \([0-9]*\).*/\1/p' "$work/analysis.txt")
track=$(sed -n 's/.*Mean track length: \([0-9.]*\).*/\1/p' "$work/analysis.txt")
error=$(sed -n 's/.*Mean reprojection error: \([0-9.]*\)px.*/\1/p' "$work/analysis.txt")
[ "$points" = "$matches" ] || { echo "COLMAP made $points points of $matches matches"; exit 1; }
awk -v t="$track" 'BEGIN { exit !(t == 3) }' || { echo "mean track length $track, not 3"; exit 1; }
awk -v e="$error" 'BEGIN { exit !(e < 0.5) }' || { echo "mean reprojection error $error px"; exit 1; }
# COLMAP's own (binary) model of the fixed poses, imported back, gives the matches the same scores as
# the cameras it was made from.
"$cli" import --format colmap --from "$work/model" --images "$sample" --out "$work/imported" > /dev/null
"$cli" eval --matches "$work/run/matches.matches" --cameras "$sample/P1.P" "$sample/P2.P" "$sample/P3.P" \
  > "$work/eval-original.txt"
"$cli" eval --matches "$work/run/matches.matches" --cameras "$work/imported/cameras/image1.png.P" \
  "$work/imported/cameras/image2.png.P" "$work/imported/cameras/image3.png.P" > "$work/eval-imported.txt"
cmp "$work/eval-original.txt" "$work/eval-imported.txt" ||
  { echo "the imported cameras score the matches otherwise:"; cat "$work/eval-original.txt" "$work/eval-imported.txt"; exit 1; }
