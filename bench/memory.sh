#!/bin/sh
# Memory of the program against the desktop's viewers, side by side in one run
# under Xvfb (no window manager), one 6000 x 4000 JPEG on the command line:
# the PSS of each program's whole process tree (for the program: itself, its
# web process and its network process), AFTER ms (default 4000) after the
# window showing the photo mapped, splash off.
# Usage: bench/memory.sh [AFTER]   (HMR_EXE, PHOTO: see desktop-viewers.sh)
set -eu
. "$(dirname "$0")/desktop-viewers.sh"
ensure_display "$@"
after=${1:-4000}
ensure_viewers
ensure_photo

pss() {  # name min-width settings cmd... ; prints the tree's PSS in MiB
  name=$1 width=$2 settings=$3; shift 3
  fresh_home "$settings"
  out=$(run_in_home "$watch" --paint-min-width "$width" --pss-after "$after" -- "$@" "$PHOTO" 2> /dev/null) || true
  rm -rf "$home"
  echo "$out" | awk '$1 == "pss" { printf "    %-22s %7.1f MiB\n", $3, $2 / 1024 }' >&2
  echo "$out" | awk '$1 == "pss-total" { printf "%.1f", $2 / 1024 }'
}

echo "PSS of the process tree, ${after} ms after the window maps:"
if command -v ristretto > /dev/null; then
  r=$(pss ristretto 300 '' ristretto)
  echo "  ristretto   $r MiB"
fi
e=$(pss eog 300 '' eog)
echo "  eog         $e MiB"
o=$(pss ours 530 '{"splash":false}' "$exe")
echo "  halvenmoor  $o MiB"
echo "ratios: halvenmoor / eog $(ratio "$o" "$e")${r:+, halvenmoor / ristretto $(ratio "$o" "$r")}"
