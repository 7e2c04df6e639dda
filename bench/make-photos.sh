#!/bin/sh
# Makes large, detailed test photos for the thumbnail and file-information
# benchmarks: 6000 x 4000 JPEGs at quality 90, fractal plasma with grain, so
# that the entropy-coded data is as heavy as in a real camera picture. With
# ORIENTATION (an EXIF value, 6 for a camera held upright) each carries it in
# an EXIF block, as a portrait photo from a camera does.
# Usage: bench/make-photos.sh DIR [COUNT] [ORIENTATION]   (COUNT defaults to 24)
set -eu
dir=${1:?usage: make-photos.sh DIR [COUNT] [ORIENTATION]}
count=${2:-24}
orientation=${3:-}
mkdir -p "$dir"
seq 1 "$count" | xargs -P "$(nproc)" -I{} sh -c '
  out="$1/photo-$(printf %03d "$2").jpg"
  [ -s "$out" ] && exit 0
  convert -seed "$2" -size 1500x1000 plasma:fractal -resize 6000x4000! \
          -attenuate 0.3 +noise Gaussian -quality 90 "$out.tmp.jpg"
  if [ -n "$3" ]; then
    python3 - "$out.tmp.jpg" "$3" <<"PY"
import struct, sys
path, value = sys.argv[1], int(sys.argv[2])
# A big-endian TIFF block with the one Orientation entry, after SOI.
tiff = b"MM\x00\x2a" + struct.pack(">IH", 8, 1) + struct.pack(">HHIHH", 0x0112, 3, 1, value, 0) + b"\x00" * 4
app1 = b"Exif\x00\x00" + tiff
data = open(path, "rb").read()
open(path, "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + data[2:])
PY
  fi
  mv "$out.tmp.jpg" "$out"
' sh "$dir" {} "$orientation"
ls "$dir" | wc -l
