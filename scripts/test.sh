#!/bin/bash
# Installs what is needed, builds, and runs every test: the C++ unit tests,
# the page's checks and tests, the end-to-end tests on the real program (under
# Xvfb and a D-Bus session), the C++ tests once more under AddressSanitizer
# and UndefinedBehaviorSanitizer (built with clang), and the fuzz targets for a
# bounded time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

step() { printf '\n==== %s\n' "$*"; }

step "each folder of the back end includes and links only the folders allowed it"
python3 scripts/check-include-layers.py
python3 -m unittest discover -s tests/layers

step "build"
bash scripts/build.sh

step "unit tests"
ctest --test-dir build -L unit --output-on-failure -j "$(nproc)"

step "page: type check and tests"
(cd web && npx svelte-kit sync && npx svelte-check --tsconfig ./tsconfig.json --fail-on-warnings \
  && npx vitest run)

step "end-to-end tests"
HMR_EXE="$root/build/halvenmoor" bash tests/e2e/run.sh

# Built with clang, so that the code and the tests keep compiling with both compilers.
step "unit tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DHMR_SANITIZE=ON -DHMR_WEB=OFF \
  -DHMR_BENCH=OFF -DHMR_WEB_PREBUILT="$root/build/web-build"
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L unit --output-on-failure -j "$(nproc)"

step "fuzz targets (bounded time each)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DHMR_FUZZ=ON -DHMR_TESTS=OFF -DHMR_BENCH=OFF -DHMR_WEB=OFF \
  -DHMR_WEB_PREBUILT="$root/build/web-build"
cmake --build build-fuzz --target fuzz_mp4_boxes fuzz_image_header fuzz_exif_orientation \
  fuzz_bmp_decoder fuzz_jpeg_decode fuzz_jpeg_fitted fuzz_engine_load \
  fuzz_zip_reader fuzz_clipboard_lists fuzz_byte_range fuzz_media_url fuzz_ffmpeg_output \
  fuzz_release_feed fuzz_settings_file fuzz_window_state fuzz_natural_order fuzz_workspace_report \
  fuzz_decoder_wire jpeg_seeds
sh fuzz/run.sh build-fuzz "${HMR_FUZZ_SECONDS:-30}"
step "all tests passed"
