# Conversion hot paths: FFmpeg's standard-error and progress lines, the cache
# key, and archive extraction: build/bench/transcode
find_package(benchmark REQUIRED)
hmr_add_bench(transcode SOURCES ${CMAKE_CURRENT_LIST_DIR}/transcode_bench.cpp
              LIBS hmr_transcode benchmark::benchmark_main)
target_include_directories(bench_transcode PRIVATE ${PROJECT_SOURCE_DIR}/tests
                                                  ${PROJECT_SOURCE_DIR}/tests/transcode)
