#!/bin/bash
# The bash completion scripts of packaging/bash-completion, each sourced in a clean bash (no
# bash-completion package) and called as bash calls it, on a table of command lines in a folder of
# known files. Every case must also print nothing on stderr.
#   completion.sh TESSALY_CLI TESSALY_OR_EMPTY SOURCE_DIR
set -u
cli=$1 dialog=$2 source=$3
# The completion runs in a folder of its own: relative paths given here are made absolute.
[[ $cli == /* ]] || cli=$PWD/$cli
[[ -z $dialog || $dialog == /* ]] || dialog=$PWD/$dialog
source=$(cd "$source" && pwd) || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/sub" "$work/bin"
touch "$work"/files/{a.P,b.P,c.FM,d.TM,img.png,list.txt,v.JPG}
# The completion runs with only this folder on the PATH, so that a bare program name is missing.
timeout=$(type -P timeout) && ln -s "$timeout" "$work/bin/timeout"

# program | command line (CLI, DIALOG: the programs tested; the word completed is the one after the
# last space) | the words expected, sorted
cases='
tessaly-cli|CLI e|eval eval-tracks export
tessaly-cli|CLI tr|tracks transfer
tessaly-cli|CLI --he|--help
tessaly-cli|CLI help e|eval eval-tracks export
tessaly-cli|CLI help run --|
tessaly-cli|CLI run --ima|--image1 --image2 --image3
tessaly-cli|CLI run --detector |both epipolar harris
tessaly-cli|CLI tracks --matcher e|epipolar
tessaly-cli|CLI detect --method |both epipolar harris
tessaly-cli|CLI run --subpixel-method |alignment parabola translation
tessaly-cli|CLI export --format |colmap ply
tessaly-cli|CLI import --format |colmap
tessaly-cli|CLI run --cameras |a.P b.P sub
tessaly-cli|CLI run --cameras a.P |a.P b.P sub
tessaly-cli|CLI geometry --cameras a.P b.P |a.P b.P sub
tessaly-cli|CLI run --cameras a.P b.P a.P --no-p|--no-pictures --no-pvt
tessaly-cli|CLI run --cameras a.P b.P a|a.P
tessaly-cli|CLI run --cameras a.P b.P a.P a|
tessaly-cli|CLI eval-tracks --cameras a.P b.P a.P |a.P b.P sub
tessaly-cli|CLI run --out |sub
tessaly-cli|CLI tracks --link sub |sub
tessaly-cli|CLI run --fm |c.FM sub
tessaly-cli|CLI run --fm = |c.FM sub
tessaly-cli|CLI geometry --tm |d.TM sub
tessaly-cli|CLI eval-tracks --list |list.txt sub
tessaly-cli|CLI run --image1 |a.P b.P c.FM d.TM img.png list.txt sub v.JPG
tessaly-cli|CLI export --images img.png |a.P b.P c.FM d.TM img.png list.txt sub v.JPG
tessaly-cli|CLI run --window-radius |
tessaly-cli|CLI transfer --fm c.FM 1 a|
tessaly-cli|CLI bogus --|
tessaly-cli|tessaly-cli run --|
tessaly-cli|tessaly-cli |
tessaly|DIALOG |img.png sub v.JPG
tessaly|DIALOG --c|--cameras
tessaly|DIALOG --h|--help
tessaly|DIALOG --fm |c.FM sub
tessaly|DIALOG --fm c.FM --tm |d.TM sub
tessaly|DIALOG --cameras a.P b.P |a.P b.P sub
tessaly|DIALOG --cameras a.P b.P a.P |img.png sub v.JPG
tessaly|DIALOG --show -- |img.png sub v.JPG
tessaly|tessaly --|
'
failures=0
while IFS='|' read -r program line expected; do
  [[ -n $program ]] || continue
  [[ $line == DIALOG* && -z $dialog ]] && continue
  line=${line/#CLI/$cli}
  line=${line/#DIALOG/$dialog}
  read -r -a words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  actual=$(cd "$work/files" && env -i PATH="$work/bin" HOME="$work" "$BASH" --norc --noprofile -c '
      source "$1" && [[ $(complete -p "$2") =~ -F\ ([^ ]+) ]] || exit
      shift 2
      COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
      "${BASH_REMATCH[1]}"
      ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' \
    completion "$source/packaging/bash-completion/$program" "$program" "${words[@]}" 2>"$work/stderr" |
    LC_ALL=C sort | tr '\n' ' ')
  actual=${actual% }
  if [[ $actual != "$expected" || -s $work/stderr ]]; then
    echo "FAIL: '$line': expected '$expected', got '$actual'$(sed 's/^/; stderr: /' "$work/stderr")"
    failures=$((failures + 1))
  fi
done <<<"$cases"
echo "$failures failed"
((failures == 0))
