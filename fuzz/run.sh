#!/bin/sh
# Runs every fuzz target for a bounded time (CI: 60 s each) on seeds made by
# make_seeds.py plus the corpus each run grows. A crash stops the script with
# the fuzzer's report; the input is left as crash-* in the working folder.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS] [WORK_DIR]
set -eu
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS] [WORK_DIR]}" && pwd)
seconds=${2:-60}
work=${3:-$build/fuzz-work}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
python3 "$here/make_seeds.py" "$work/seeds"
for target in fuzz_mp4_boxes fuzz_image_header fuzz_bmp_decoder fuzz_jpeg_dc_scan; do
  corpus="$work/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for $seconds s"
  (cd "$work" && "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -timeout=10 -print_final_stats=1 "$corpus" "$work/seeds/$target")
done
