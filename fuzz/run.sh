#!/bin/sh
# Runs every fuzz target for a bounded time (CI: 30 s each) on seeds made by
# make_seeds.py, the inputs that once failed (regressions/<target>) and the
# corpus each run grows, with the target's dictionary where it has one. A
# crash stops the script with the fuzzer's report; the input is left as
# crash-* in the working folder.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS] [WORK_DIR]
set -eu
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS] [WORK_DIR]}" && pwd)
seconds=${2:-30}
work=${3:-$build/fuzz-work}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
python3 "$here/make_seeds.py" "$work/seeds"
# JPEG files of every layout as libjpeg writes them, and the JPEG inputs the
# codec's tests keep.
mkdir -p "$work/seeds/fuzz_jpeg_decode"
"$build/fuzz/jpeg_seeds" "$work/seeds/fuzz_jpeg_decode"
find "$here/../tests/media/image/fuzz_regressions" -name "jpeg-*" -exec cp {} "$work/seeds/fuzz_jpeg_decode/" \;
# The walks and the path of reduced pictures start from the same JPEG files,
# with repeated scans among them.
mkdir -p "$work/seeds/fuzz_engine_load" "$work/seeds/fuzz_jpeg_fitted"
cp "$work/seeds/fuzz_jpeg_decode/"* "$work/seeds/fuzz_engine_load/"
cp "$work/seeds/fuzz_jpeg_decode/"* "$work/seeds/fuzz_jpeg_fitted/"
for target in fuzz_mp4_boxes fuzz_image_header fuzz_exif_orientation fuzz_bmp_decoder fuzz_jpeg_decode \
              fuzz_jpeg_fitted fuzz_engine_load fuzz_zip_reader fuzz_clipboard_lists fuzz_byte_range fuzz_media_url \
              fuzz_ffmpeg_output fuzz_release_feed fuzz_settings_file fuzz_window_state \
              fuzz_natural_order fuzz_workspace_report fuzz_decoder_wire; do
  corpus="$work/corpus/$target"
  mkdir -p "$corpus"
  set -- "$corpus" "$work/seeds/$target"
  if [ -d "$here/regressions/$target" ]; then set -- "$@" "$here/regressions/$target"; fi
  if [ -f "$here/dictionaries/$target.dict" ]; then
    set -- "-dict=$here/dictionaries/$target.dict" "$@"
  fi
  echo "== $target for $seconds s"
  (cd "$work" && "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -timeout=10 -print_final_stats=1 "$@")
done
