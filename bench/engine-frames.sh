#!/bin/sh
# Frame times of a wheel zoom and a pan on the 6000 x 4000 photo, the fitted
# reduced version against the full picture, and the dropped frames of a
# 1080p H.264 video, in the program's engine (engine_frames.py), under Xvfb.
# Usage: bench/engine-frames.sh   (HMR_EXE, PHOTO: see desktop-viewers.sh)
set -eu
. "$(dirname "$0")/desktop-viewers.sh"
ensure_display "$@"
ensure_photo
ffmpeg -v error -f lavfi -i testsrc2=d=12:s=1920x1080:r=30 -f lavfi -i sine=d=12 \
  -c:v libx264 -preset fast -pix_fmt yuv420p -c:a aac "$work/video.mp4"
HMR_EXE=$exe python3 "$bench_dir/engine_frames.py" "$PHOTO" "$work/video.mp4" 2> /dev/null
