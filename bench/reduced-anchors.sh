#!/bin/sh
# The viewer's reduced picture ("s=" BOX, as the server asks a decoding worker
# for it) against GdkPixbuf's gdk_pixbuf_new_from_file_at_scale, side by side,
# for two builds A and B (give one build twice for its figures alone). The
# runs alternate A, GdkPixbuf, B, GdkPixbuf, twice over, so that a machine
# busy with other work weighs on all of them alike.
#   speed    pictures/s with 8 threads and with 1
#   memory   the peak of 8 at once: 8 threads in one process (each build's
#            codec in process, with the program's allocator, and GdkPixbuf),
#            and the sum of the 8 workers' peaks
#   quality  reduced_quality: PSNR against the whole picture scaled
# Usage: bench/reduced-anchors.sh BUILD_A BUILD_B PHOTO_DIR [BOX] [SECONDS]
#   (photos: bench/make-photos.sh PHOTO_DIR)
set -eu
usage="usage: reduced-anchors.sh BUILD_A BUILD_B PHOTO_DIR [BOX] [SECONDS]"
a=${1:?$usage}
b=${2:?$usage}
photos=${3:?$usage}
box=${4:-1920}
seconds=${5:-6}

ours() {  # build threads seconds [options...]
  build=$1 threads=$2 time=$3
  shift 3
  "$build/bench/thumbs" "$photos" --reduced 1 --size "$box" --threads "$threads" \
    --seconds "$time" "$@"
}
gdk() {  # threads seconds
  "$a/bench/gdk_thumbs" "$photos" --size "$box" --threads "$1" --seconds "$2"
}
rate() { tail -1 | cut -d' ' -f1; }
peak() { grep '^peak memory' | sed 's/^peak memory: //'; }

echo "reduced pictures of $box px from $(ls "$photos" | wc -l) photos in $photos"
echo "A = $a, B = $b"
for threads in 8 1; do
  for round in 1 2; do
    ra=$(ours "$a" "$threads" "$seconds" | rate)
    g1=$(gdk "$threads" "$seconds" | rate)
    rb=$(ours "$b" "$threads" "$seconds" | rate)
    g2=$(gdk "$threads" "$seconds" | rate)
    echo "$threads threads, round $round (pictures/s): A $ra, gdk-pixbuf $g1, B $rb, gdk-pixbuf $g2;" \
         "A/gdk $(awk -v x="$ra" -v y="$g1" 'BEGIN { printf "%.2f", x / y }')," \
         "B/gdk $(awk -v x="$rb" -v y="$g2" 'BEGIN { printf "%.2f", x / y }')"
  done
done
echo "peak memory of 8 at once (MiB, every photo once):"
echo "  A in process: $(ours "$a" 8 0 --in-process 1 | peak)"
echo "  A workers:    $(ours "$a" 8 0 | peak)"
echo "  B in process: $(ours "$b" 8 0 --in-process 1 | peak)"
echo "  B workers:    $(ours "$b" 8 0 | peak)"
echo "  gdk-pixbuf:   $(gdk 8 0 | peak)"
echo "quality:"
echo "  A: $("$a/bench/reduced_quality" "$photos" --size "$box" | tail -1)"
echo "  B: $("$b/bench/reduced_quality" "$photos" --size "$box" | tail -1)"
