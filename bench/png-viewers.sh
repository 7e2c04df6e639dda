#!/bin/sh
# A 48 MP (8000 x 6000) PNG photo in the program against the desktop's viewers,
# side by side in one run under Xvfb (no window manager), in rounds that take
# each viewer in turn:
#   launch   the PNG on the command line: ms from the exec until it is painted
#   step     a 6000 x 4000 JPEG on the command line, then the Right key, which
#            every viewer takes to the next file of the folder, the PNG: ms from
#            the key press until the PNG is painted
# Prints the medians of ROUNDS rounds (default 7).
# Usage: bench/png-viewers.sh [ROUNDS]   (HMR_EXE, PHOTO: see desktop-viewers.sh;
#        BIG_PNG: the PNG, default one made on first use from fractal plasma and grain;
#        HMR_BASE_EXE: another build of the program to take turns with, e.g. main's)
set -eu
. "$(dirname "$0")/desktop-viewers.sh"
ensure_display "$@"
rounds=${1:-7}
ensure_viewers
ensure_photo
if [ -z "${BIG_PNG:-}" ]; then
  BIG_PNG=${TMPDIR:-/tmp}/hmr-bench-photo/photo-8000x6000.png
  if [ ! -s "$BIG_PNG" ]; then
    convert -seed 7 -size 2000x1500 plasma:fractal -resize 8000x6000! \
      -attenuate 0.3 +noise Gaussian -depth 8 "$BIG_PNG.tmp.png"
    mv "$BIG_PNG.tmp.png" "$BIG_PNG"
  fi
fi
# The folder stepped through: the JPEG first, the PNG next, in every viewer's order.
mkdir -p "$work/folder"
ln -s "$PHOTO" "$work/folder/a.jpg"
ln -s "$BIG_PNG" "$work/folder/b.png"

one() {  # name min-width settings cmd... ; appends "launch step" to $work/name
  name=$1 width=$2 settings=$3; shift 3
  fresh_home "$settings"
  launch=$(run_in_home "$watch" --paint-min-width "$width" -- "$@" "$work/folder/b.png" \
    2> /dev/null | awk '$1 == "painted" { print $2 }')
  rm -rf "$home"
  fresh_home "$settings"
  step=$(run_in_home "$watch" --paint-min-width "$width" --step-key Right -- "$@" \
    "$work/folder/a.jpg" 2> /dev/null | awk '$1 == "stepped" { print $2 }')
  rm -rf "$home"
  echo "${launch:--} ${step:--}" >> "$work/$name"
}

# One unmeasured round warms the file cache.
for round in $(seq 0 "$rounds"); do
  command -v ristretto > /dev/null && one ristretto 300 '' ristretto
  one eog 300 '' eog
  one ours 530 '{"splash":false}' "$exe"
  [ -n "${HMR_BASE_EXE:-}" ] && one base 530 '{"splash":false}' "$HMR_BASE_EXE"
  [ "$round" = 0 ] && rm -f "$work"/ristretto "$work"/eog "$work"/ours "$work"/base
done

col() { awk -v c="$2" '$c != "-" { print $c }' "$work/$1" | median; }
printf '%-24s %10s %10s\n' "48 MP PNG, ms (median of $rounds)" launch step
for name in ristretto eog ours base; do
  [ -f "$work/$name" ] || continue
  label=$name
  [ "$name" = ours ] && label="halvenmoor"
  [ "$name" = base ] && label="halvenmoor (HMR_BASE_EXE)"
  printf '%-24s %10s %10s\n' "$label" "$(col "$name" 1)" "$(col "$name" 2)"
done
echo "halvenmoor / eog: launch $(ratio "$(col ours 1)" "$(col eog 1)"), step $(ratio "$(col ours 2)" "$(col eog 2)")"
