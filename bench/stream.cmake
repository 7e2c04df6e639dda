# Media server streaming throughput and thumbnails under load, then page
# requests next to 1,100 idle or trickling connections of another process, the
# server under a descriptor limit of 1024:
# build/bench/stream FILE [--url URL]; bench/stream_vs_nginx.sh runs both servers.
pkg_check_modules(CURL_BENCH REQUIRED IMPORTED_TARGET libcurl)
hmr_add_bench(stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream.cpp
              LIBS hmr_media_server hmr_image PkgConfig::CURL_BENCH)
target_include_directories(bench_stream PRIVATE ${PROJECT_SOURCE_DIR}/tests)
