# The clipboard import after the clipboard is read: store saves with the
# clean-up scan, bitmap-to-PNG conversion, file-list parsing.
find_package(benchmark REQUIRED)
hmr_add_bench(clipboard_paste SOURCES clipboard_paste.cpp LIBS hmr_clipboard benchmark::benchmark)
target_include_directories(bench_clipboard_paste PRIVATE ${PROJECT_SOURCE_DIR}/tests)
