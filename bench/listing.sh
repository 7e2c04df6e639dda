#!/bin/sh
# The folder listing against `find -L DIR -maxdepth 1 | sort -V` and `ls -v`
# on the same folder, side by side in one run: whole processes, interleaved
# (ours, find + sort, ls, ours, ...), each pinned to the same CPUs, output to
# /dev/null. Prints the median and the fastest of ROUNDS runs in ms, the
# ratios of the medians, and ours measured inside one process.
# Usage: bench/listing.sh BUILD_DIR [COUNT] [ROUNDS] [CPUS]
#   COUNT names (default 100000), made by bench/make-listing-folder.py in a
#   fresh temporary folder; ROUNDS default 15; CPUS for taskset, default 2,3.
#   BASELINE=path/to/another/list_folder runs that one in the rounds too.
set -eu
build=${1:?usage: listing.sh BUILD_DIR [COUNT] [ROUNDS] [CPUS]}
count=${2:-100000}
rounds=${3:-15}
cpus=${4:-2,3}
lister=$(cd "$build" && pwd)/bench/list_folder
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/pics
python3 "$(dirname "$0")/make-listing-folder.py" "$dir" "$count" > /dev/null

# Each side runs as `sh -c` under the same taskset, so each pays the same shell.
case_of() {
  case $1 in
    ours) echo '"$0" "$1"' ;;
    baseline) echo '"$BASELINE" "$1"' ;;
    find_sort) echo 'find -L "$1" -maxdepth 1 | sort -V' ;;
    ls_v) echo 'ls -v "$1"' ;;
  esac
}
run() {  # name: one timed run, its ms appended to $work/name
  start=$(date +%s%N)
  taskset -c "$cpus" sh -c "$(case_of "$1")" "$lister" "$dir" > /dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.1f\n", ns / 1e6 }' >> "$work/$1"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -n | head -1; }

names="ours find_sort ls_v"
if [ -n "${BASELINE:-}" ]; then
  BASELINE=$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")
  export BASELINE
  names="$names baseline"
fi
for name in $names; do run "$name"; rm -f "$work/$name"; done  # warm the caches
i=0
while [ $i -lt "$rounds" ]; do
  for name in $names; do run "$name"; done
  i=$((i + 1))
done

listed=$("$lister" "$dir" | wc -l)
echo "$count names, $listed listed by ours; $rounds interleaved rounds on CPUs $cpus (ms)"
printf '%-34s %8s %8s\n' "" median fastest
for name in $names; do
  label=$name
  [ "$name" = ours ] && label="list_folder (list_media_files)"
  [ "$name" = find_sort ] && label="find -L DIR -maxdepth 1 | sort -V"
  [ "$name" = ls_v ] && label="ls -v DIR"
  [ "$name" = baseline ] && label="baseline list_folder"
  printf '%-34s %8s %8s\n' "$label" "$(median < "$work/$name")" "$(fastest < "$work/$name")"
done
m_ours=$(median < "$work/ours")
echo "ours / find + sort -V: $(awk -v a="$m_ours" -v b="$(median < "$work/find_sort")" 'BEGIN { printf "%.2f", a / b }')"
echo "ours / ls -v:          $(awk -v a="$m_ours" -v b="$(median < "$work/ls_v")" 'BEGIN { printf "%.2f", a / b }')"
if [ -n "${BASELINE:-}" ]; then
  echo "baseline / find + sort -V: $(awk -v a="$(median < "$work/baseline")" -v b="$(median < "$work/find_sort")" 'BEGIN { printf "%.2f", a / b }')"
fi
echo "in one process: $(taskset -c "$cpus" "$lister" "$dir" --times "$rounds" | tail -1)"
