#!/bin/sh
# Pressing 1 (100 %) on large photos shown as a reduced version: the time until the full
# picture is drawn, whether any frame stretched a reduced version, and the web process's
# memory, as built and with the full picture decoded ahead (actual_size.py), under Xvfb.
# The photos: the 24 MP one of make-photos.sh and 48 and 96 MP ones scaled up from it with
# fresh grain (ImageMagick's default limits stop short of 96 MP).
# Usage: bench/actual-size.sh   (HMR_EXE, PHOTO: see desktop-viewers.sh)
set -eu
. "$(dirname "$0")/desktop-viewers.sh"
ensure_display "$@"
ensure_photo
photos=${TMPDIR:-/tmp}/hmr-bench-photo
for size in 8000x6000 12000x8000; do
  out="$photos/photo-$size.jpg"
  [ -s "$out" ] || ffmpeg -v error -y -i "$PHOTO" \
    -vf "scale=${size%x*}:${size#*x}:flags=bicubic,noise=alls=25:allf=u,format=yuvj420p" \
    -q:v 2 -frames:v 1 "$out"
done
HMR_EXE=$exe python3 "$bench_dir/actual_size.py" "$PHOTO" "$photos/photo-8000x6000.jpg" \
  "$photos/photo-12000x8000.jpg" 2> /dev/null
