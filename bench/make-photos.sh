#!/bin/sh
# Makes large, detailed test photos for the thumbnail and file-information
# benchmarks: 6000 x 4000 JPEGs at quality 90, fractal plasma with grain, so
# that the entropy-coded data is as heavy as in a real camera picture.
# Usage: bench/make-photos.sh DIR [COUNT]   (COUNT defaults to 24)
set -eu
dir=${1:?usage: make-photos.sh DIR [COUNT]}
count=${2:-24}
mkdir -p "$dir"
seq 1 "$count" | xargs -P "$(nproc)" -I{} sh -c '
  out="$1/photo-$(printf %03d "$2").jpg"
  [ -s "$out" ] && exit 0
  convert -seed "$2" -size 1500x1000 plasma:fractal -resize 6000x4000! \
          -attenuate 0.3 +noise Gaussian -quality 90 "$out.tmp.jpg"
  mv "$out.tmp.jpg" "$out"
' sh "$dir" {}
ls "$dir" | wc -l
