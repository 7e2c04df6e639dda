# Shared by startup.sh and memory.sh (sourced): the viewers compared, a fresh
# profile per run, the window watcher and the test photo.
#   HMR_EXE    the program (default: build/halvenmoor)
#   PHOTO      the photo to open (default: a 6000 x 4000 JPEG made on first use)

bench_dir=$(cd "$(dirname "$0")" && pwd)
exe=${HMR_EXE:-$bench_dir/../build/halvenmoor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The desktop's viewers, installed when missing (root only; skipped otherwise).
ensure_viewers() {
  for pkg in eog ristretto; do
    command -v "$pkg" > /dev/null && continue
    if [ "$(id -u)" = 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$pkg" > /dev/null 2>&1 ||
        { apt-get update -qq > /dev/null 2>&1 &&
          DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$pkg" > /dev/null 2>&1; } || true
    fi
  done
  command -v eog > /dev/null || { echo "eog is missing" >&2; exit 1; }
  command -v cc > /dev/null || { echo "cc is missing" >&2; exit 1; }
  cc -O2 -o "$work/window_watch" "$bench_dir/window_watch.c" -lX11 -lXtst
  watch="$work/window_watch"
}

ensure_photo() {
  if [ -z "${PHOTO:-}" ]; then
    sh "$bench_dir/make-photos.sh" "${TMPDIR:-/tmp}/hmr-bench-photo" 1 > /dev/null
    PHOTO=${TMPDIR:-/tmp}/hmr-bench-photo/photo-001.jpg
  fi
}

# A fresh home for one run; $1 is the program's settings.json text.
fresh_home() {
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$home/appdata/com.tarqel-software.halvenmoor" "$home/local"
  printf '%s' "$1" > "$home/appdata/com.tarqel-software.halvenmoor/settings.json"
}

# run_in_home CMD...: the command with HOME and the program's folders in $home.
run_in_home() {
  env HOME="$home" APPDATA="$home/appdata" LOCALAPPDATA="$home/local" \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    NO_AT_BRIDGE=1 "$@"
}

# Re-runs this script inside its own X server and session bus when needed.
ensure_display() {
  if [ -z "${HMR_BENCH_INSIDE:-}" ]; then
    HMR_BENCH_INSIDE=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" \
      dbus-run-session -- sh "$0" "$@"
  fi
}

median() {  # numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
                  else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0 || a == "-") print "-"; else printf "%.2f", a / b }'; }
