#!/bin/sh
# What each of the engine's environment switches buys on software GL, so that
# the next engine version can be checked: the program is launched with one
# switch changed at a time, the variants interleaved round by round under Xvfb
# (no window manager, no GPU), one 6000 x 4000 JPEG on the command line, splash
# off. Per variant, medians of ROUNDS (default 9):
#   painted   ms from the exec until the photo is visible
#   ui        private memory (clean + dirty) of the program's own process (the
#             engine's UI process), MiB
#   web       private memory of the web process, MiB
#   tree      PSS of the whole process tree, MiB (it moves with what other
#             processes on the machine share; the private figures do not)
#   libs      shared objects mapped into the program's own process
# taken AFTER ms (default 2000) after the window mapped.
# The variants (a value the user sets is never overridden by the program):
#   base      none of the switches below: GDK_GL empty, the engine's buffer
#             sharing on; EGL's drivers kept out of the program's process as
#             the program does by itself
#   gdk_gl    + GDK_GL=disable (GTK picks no GL visual)
#   dmabuf    + WEBKIT_DISABLE_DMABUF_RENDERER=1
#   egl_in    EGL's drivers left in the program's process (their list named
#             by hand, which the program takes as the user's choice)
# Usage: bench/engine-environment.sh [ROUNDS] [AFTER]   (HMR_EXE, PHOTO: see desktop-viewers.sh)
set -eu
. "$(dirname "$0")/desktop-viewers.sh"
ensure_display "$@"
rounds=${1:-9}
after=${2:-2000}
ensure_viewers
ensure_photo
egl_dirs=/usr/share/glvnd/egl_vendor.d

variant_env() {  # variant -> env assignments
  case $1 in
    base) echo "GDK_GL= WEBKIT_DISABLE_DMABUF_RENDERER=0" ;;
    gdk_gl) echo "GDK_GL=disable WEBKIT_DISABLE_DMABUF_RENDERER=0" ;;
    dmabuf) echo "GDK_GL= WEBKIT_DISABLE_DMABUF_RENDERER=1" ;;
    egl_in) echo "GDK_GL= WEBKIT_DISABLE_DMABUF_RENDERER=0 __EGL_VENDOR_LIBRARY_DIRS=$egl_dirs" ;;
  esac
}

variants="base gdk_gl dmabuf egl_in"
exe_name=$(basename "$exe" | cut -c1-15)

one() {  # variant; appends "painted ui web tree libs" to $work/$1
  fresh_home '{"splash":false}'
  # shellcheck disable=SC2046
  if out=$(run_in_home env $(variant_env "$1") "$watch" --paint-min-width 530 --pss-after "$after" \
        -- "$exe" "$PHOTO" 2> /dev/null); then
    echo "$out" | awk -v ui="$exe_name" '
      $1 == "painted" { painted = $2 }
      $1 == "private" && $3 == ui { u = $2 / 1024 }
      $1 == "private" && $3 ~ /^WebKitWebProc/ { w = $2 / 1024 }
      $1 == "libs" && $3 == ui { libs = $2 }
      $1 == "pss-total" { t = $2 / 1024 }
      END { if (painted != "") printf "%s %.1f %.1f %.1f %s\n", painted, u, w, t, libs }' >> "$work/$1"
  fi
  rm -rf "$home"
}

# Round 0 warms the file cache and is dropped.
for round in $(seq 0 "$rounds"); do
  for v in $variants; do one "$v"; done
  [ "$round" = 0 ] && for v in $variants; do rm -f "$work/$v"; done
done

col() { [ -f "$work/$1" ] && awk -v c="$2" '{ print $c }' "$work/$1" | median || echo -; }
printf '%-8s %9s %8s %8s %8s %6s   (medians of %s, %s ms after mapping)\n' \
  variant painted ui web tree libs "$rounds" "$after"
for v in $variants; do
  printf '%-8s %9s %8s %8s %8s %6s\n' "$v" "$(col "$v" 1)" "$(col "$v" 2)" "$(col "$v" 3)" \
    "$(col "$v" 4)" "$(col "$v" 5)"
done
