#!/bin/sh
# Start-up of the program against the web engine's own floor and the
# desktop's viewers, side by side in one run under Xvfb (no window manager),
# one 6000 x 4000 JPEG on the command line. The contestants take turns round
# by round (A B A B ...). Prints the medians of ROUNDS launches (default 7),
# in ms from the exec:
#   mapped   the first window mapped (with the splash on: the splash)
#   painted  the photo visible in the viewer's window
# and, with the splash on, when the main window mapped.
# "engine" is bench/engine_paint.c: a bare GTK window with one web view made
# with the program's engine settings, showing the photo reduced to
# ENGINE_BOX px (default 1920) on its long side; the program is measured
# against it. Both trace their stages (HMR_STARTUP_TRACE), and the medians of
# those are printed last, stage by stage.
# Usage: bench/startup.sh [ROUNDS]
#   HMR_EXE, PHOTO: see desktop-viewers.sh
#   CONTESTANTS: any of "ristretto eog engine before ours splash" (default all
#   but before), e.g. CONTESTANTS="engine ours" for the program against the
#   engine alone
#   HMR_BEFORE_EXE: another build of the program, the contestant "before"
#   (splash off), to weigh a change in the same run
set -eu
. "$(dirname "$0")/desktop-viewers.sh"
ensure_display "$@"
rounds=${1:-7}
contestants=${CONTESTANTS:-ristretto eog engine${HMR_BEFORE_EXE:+ before} ours splash}
ensure_viewers
ensure_photo

takes_part() { case " $contestants " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

if takes_part engine; then
  # shellcheck disable=SC2046
  cc -O2 -o "$work/engine_paint" "$bench_dir/engine_paint.c" \
    $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1 egl)
  engine_picture="$work/engine-picture.jpg"
  box=${ENGINE_BOX:-1920}
  convert "$PHOTO" -resize "${box}x${box}" -quality 90 "$engine_picture"
fi

one() {  # name min-width settings cmd... ; appends "map painted target" to $work/name
  name=$1 width=$2 settings=$3; shift 3
  takes_part "$name" || return 0
  fresh_home "$settings"
  trace="$work/trace.$name.$round"
  if out=$(run_in_home env HMR_STARTUP_TRACE=1 "$watch" --paint-min-width "$width" -- "$@" \
        2> "$trace"); then
    first=$(echo "$out" | awk '$1 == "map" { print $2; exit }')
    painted=$(echo "$out" | awk '$1 == "painted" { print $2 }')
    target=$(echo "$out" | awk '$1 == "target" { print $2 }')
    echo "$first $painted $target" >> "$work/$name"
    echo "$out" | awk '$1 == "t0" || $1 == "painted"' >> "$trace"
  else
    rm -f "$trace"
  fi
  rm -rf "$home"
}

# One unmeasured launch each warms the file cache.
for round in $(seq 0 "$rounds"); do
  command -v ristretto > /dev/null && one ristretto 300 '' ristretto "$PHOTO"
  one eog 300 '' eog "$PHOTO"
  one engine 530 '' "$work/engine_paint" "${engine_picture:-}"
  [ -n "${HMR_BEFORE_EXE:-}" ] && one before 530 '{"splash":false}' "$HMR_BEFORE_EXE" "$PHOTO"
  one ours 530 '{"splash":false}' "$exe" "$PHOTO"
  one splash 530 '{}' "$exe" "$PHOTO"
  if [ "$round" = 0 ]; then
    for name in $contestants; do rm -f "$work/$name" "$work/trace.$name.0"; done
  fi
done

col() { [ -f "$work/$1" ] && awk -v c="$2" '{ print $c }' "$work/$1" | median || echo -; }
eog_map=$(col eog 1)
printf '%-28s %10s %10s %12s\n' "launch -> ms (median of $rounds)" mapped painted "main mapped"
for name in ristretto eog engine before ours splash; do
  [ -f "$work/$name" ] || continue
  label=$name
  [ "$name" = engine ] && label="bare engine (${ENGINE_BOX:-1920} px)"
  [ "$name" = before ] && label="other build, splash off"
  [ "$name" = ours ] && label="halvenmoor, splash off"
  [ "$name" = splash ] && label="halvenmoor, splash on"
  main=-
  [ "$name" = splash ] && main=$(col splash 3)
  printf '%-28s %10s %10s %12s\n' "$label" "$(col "$name" 1)" "$(col "$name" 2)" "$main"
done
if [ -f "$work/engine" ] && [ -f "$work/before" ]; then
  echo "other build painted / bare engine painted: $(ratio "$(col before 2)" "$(col engine 2)")"
fi
if [ -f "$work/engine" ] && [ -f "$work/ours" ]; then
  echo "halvenmoor painted (splash off) / bare engine painted: $(ratio "$(col ours 2)" "$(col engine 2)")"
  echo "  per round: $(paste -d' ' "$work/ours" "$work/engine" |
    awk '{ printf "%.2f ", $2 / $5 }')"
fi
if [ -f "$work/eog" ]; then
  echo "ratios to eog's mapped:"
  echo "  halvenmoor painted (splash off) / eog mapped: $(ratio "$(col ours 2)" "$eog_map")"
  echo "  halvenmoor splash mapped / eog mapped:        $(ratio "$(col splash 1)" "$eog_map")"
fi
[ -f "$work/splash" ] &&
  echo "  splash shown for (main mapped - splash mapped): $(awk '{ print $3 - $1 }' "$work/splash" | median) ms"
if [ -f "$work/engine" ] || [ -f "$work/before" ] || [ -f "$work/ours" ]; then
  python3 "$bench_dir/startup_phases.py" "$work" engine before ours
fi
