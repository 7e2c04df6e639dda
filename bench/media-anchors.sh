#!/bin/sh
# Runs the media access benchmarks next to their anchors on the same photos.
# Usage: bench/media-anchors.sh BUILD_DIR PHOTO_DIR [THREADS]
#   thumbs      build/bench/thumbs --size 256 --threads THREADS
#   gdk_thumbs  gdk_pixbuf_new_from_file_at_scale, THREADS threads
#   vipsthumbnail, THREADS processes (libvips-tools)
#   infos       build/bench/infos, against identify -ping (ImageMagick)
set -eu
build=${1:?usage: media-anchors.sh BUILD_DIR PHOTO_DIR [THREADS]}
photos=${2:?usage: media-anchors.sh BUILD_DIR PHOTO_DIR [THREADS]}
threads=${3:-8}
rounds=3
count=$(ls "$photos" | wc -l)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

rate() {  # files seconds
  awk -v n="$1" -v s="$2" 'BEGIN { printf "%.1f", n / s }'
}
elapsed() {  # command... ; prints seconds
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
vips_round() {
  ls "$photos"/* | xargs -P "$threads" -n $(( (count + threads - 1) / threads )) \
    vipsthumbnail --size 256 -o "$out/%s.jpg[Q=85]"
}
identify_round() {
  identify -ping "$photos"/* > /dev/null
}
repeat() {  # times command...
  n=$1; shift
  i=0
  while [ $i -lt "$n" ]; do "$@"; i=$((i + 1)); done
}

ours=$("$build/bench/thumbs" "$photos" --size 256 --threads "$threads" | tail -1 | cut -d' ' -f1)
gdk=$("$build/bench/gdk_thumbs" "$photos" --size 256 --threads "$threads" | tail -1 | cut -d' ' -f1)
vips_s=$(elapsed repeat $rounds vips_round)
vips=$(rate $((count * rounds)) "$vips_s")
infos=$("$build/bench/infos" "$photos" | tail -1 | cut -d' ' -f1)
identify_s=$(elapsed repeat 20 identify_round)
identify=$(rate $((count * 20)) "$identify_s")

echo "thumbnails, $threads threads, 256 px, $count photos:"
echo "  ours           $ours images/s"
echo "  gdk-pixbuf     $gdk images/s"
echo "  vipsthumbnail  $vips images/s"
best=$(awk -v a="$gdk" -v b="$vips" 'BEGIN { print (a > b ? a : b) }')
echo "  ratio to the fastest anchor: $(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.2f", a / b }')"
echo "file information, one thread:"
echo "  ours           $infos files/s"
echo "  identify -ping $identify files/s"
echo "  ratio: $(awk -v a="$infos" -v b="$identify" 'BEGIN { printf "%.2f", a / b }')"
