#!/bin/sh
# Memory of the program against the desktop's viewers, side by side in one run
# under Xvfb (no window manager), one 6000 x 4000 JPEG on the command line:
# the PSS of each program's whole process tree (for the program: itself, its
# web process and its network process), AFTER ms (default 4000) after the
# window showing the photo mapped, splash off; the median of ROUNDS runs
# (default 3), since PSS shifts with what other processes share.
# With --page, then also the program alone while its page works (memory_page.py),
# each case from an empty start: 50 such photos in tabs, each shown and all closed;
# a folder of 500 in tiles, scrolled through and back; one photo; an 8000 x 6000
# PNG opened and closed. Private dirty memory per process, and the difference from
# the empty start; HMR_BASE_EXE (e.g. main's build) runs each case first, beside.
# Usage: bench/memory.sh [--page] [AFTER]   (HMR_EXE, PHOTO: see desktop-viewers.sh)
set -eu
. "$(dirname "$0")/desktop-viewers.sh"
ensure_display "$@"
page=
[ "${1:-}" = --page ] && { page=1; shift; }
after=${1:-4000}
ensure_viewers
ensure_photo

rounds=${ROUNDS:-3}

pss() {  # name min-width settings cmd... ; prints the median tree PSS in MiB
  name=$1 width=$2 settings=$3; shift 3
  for round in $(seq "$rounds"); do
    fresh_home "$settings"
    out=$(run_in_home "$watch" --paint-min-width "$width" --pss-after "$after" -- "$@" "$PHOTO" 2> /dev/null) || true
    rm -rf "$home"
    echo "$out" | awk '$1 == "pss" { printf "    %-22s %7.1f MiB\n", $3, $2 / 1024 }' >&2
    echo "$out" | awk '$1 == "pss-total" { printf "%.1f\n", $2 / 1024 }' >> "$work/pss-$name"
  done
  median < "$work/pss-$name"
}

echo "PSS of the process tree, ${after} ms after the window maps (median of $rounds):"
if command -v ristretto > /dev/null; then
  r=$(pss ristretto 300 '' ristretto)
  echo "  ristretto   $r MiB"
fi
e=$(pss eog 300 '' eog)
echo "  eog         $e MiB"
o=$(pss ours 530 '{"splash":false}' "$exe")
echo "  halvenmoor  $o MiB"
echo "ratios: halvenmoor / eog $(ratio "$o" "$e")${r:+, halvenmoor / ristretto $(ratio "$o" "$r")}"

[ -n "$page" ] || exit 0
mkdir -p "$work/folder"
for i in $(seq -w 1 500); do ln "$PHOTO" "$work/folder/photo-$i.jpg" 2> /dev/null ||
  cp "$PHOTO" "$work/folder/photo-$i.jpg"; done
convert -size 2000x1500 plasma:fractal -resize 8000x6000! -depth 8 "$work/big.png"
HMR_EXE=$exe python3 "$bench_dir/memory_page.py" "$work/folder" "$work/big.png" 2> /dev/null
