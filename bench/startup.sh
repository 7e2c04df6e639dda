#!/bin/sh
# Start-up of the program against the desktop's viewers, side by side in one
# run under Xvfb (no window manager), one 6000 x 4000 JPEG on the command line.
# Prints the medians of ROUNDS launches (default 7), in ms from the exec:
#   mapped   the first window mapped (with the splash on: the splash)
#   painted  the photo visible in the viewer's window
# and, with the splash on, when the main window mapped.
# Usage: bench/startup.sh [ROUNDS]   (HMR_EXE, PHOTO: see desktop-viewers.sh)
set -eu
. "$(dirname "$0")/desktop-viewers.sh"
ensure_display "$@"
rounds=${1:-7}
ensure_viewers
ensure_photo

one() {  # name min-width settings cmd... ; appends "map painted target" to $work/name
  name=$1 width=$2 settings=$3; shift 3
  fresh_home "$settings"
  if out=$(run_in_home "$watch" --paint-min-width "$width" -- "$@" "$PHOTO" 2> /dev/null); then
    first=$(echo "$out" | awk '$1 == "map" { print $2; exit }')
    painted=$(echo "$out" | awk '$1 == "painted" { print $2 }')
    target=$(echo "$out" | awk '$1 == "target" { print $2 }')
    echo "$first $painted $target" >> "$work/$name"
  fi
  rm -rf "$home"
}

# One unmeasured launch each warms the file cache.
for round in $(seq 0 "$rounds"); do
  command -v ristretto > /dev/null && one ristretto 300 '' ristretto
  one eog 300 '' eog
  one ours 530 '{"splash":false}' "$exe"
  one splash 530 '{}' "$exe"
  [ "$round" = 0 ] && rm -f "$work"/ristretto "$work"/eog "$work"/ours "$work"/splash
done

col() { [ -f "$work/$1" ] && awk -v c="$2" '{ print $c }' "$work/$1" | median || echo -; }
eog_map=$(col eog 1)
printf '%-28s %10s %10s %12s\n' "launch -> ms (median of $rounds)" mapped painted "main mapped"
for name in ristretto eog ours splash; do
  [ -f "$work/$name" ] || continue
  label=$name
  [ "$name" = ours ] && label="halvenmoor, splash off"
  [ "$name" = splash ] && label="halvenmoor, splash on"
  main=-
  [ "$name" = splash ] && main=$(col splash 3)
  printf '%-28s %10s %10s %12s\n' "$label" "$(col "$name" 1)" "$(col "$name" 2)" "$main"
done
echo "ratios to eog's mapped:"
echo "  halvenmoor painted (splash off) / eog mapped: $(ratio "$(col ours 2)" "$eog_map")"
echo "  halvenmoor splash mapped / eog mapped:        $(ratio "$(col splash 1)" "$eog_map")"
echo "  splash shown for (main mapped - splash mapped): $(awk '{ print $3 - $1 }' "$work/splash" | median) ms"
