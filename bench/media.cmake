# Media access benchmarks: thumbnails, a folder's first thumbnail and file
# information, plus the GdkPixbuf anchor; bench/make-photos.sh makes the
# photos, bench/media-anchors.sh runs everything side by side, and
# bench/reduced-anchors.sh the reduced picture against GdkPixbuf. The folder
# listing: bench/listing.sh.
pkg_check_modules(GDK_PIXBUF_BENCH REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
hmr_add_bench(thumbs SOURCES ${CMAKE_CURRENT_LIST_DIR}/thumbs.cpp LIBS hmr_media hmr_image)
hmr_add_bench(infos SOURCES ${CMAKE_CURRENT_LIST_DIR}/infos.cpp LIBS hmr_files)
hmr_add_bench(first_thumb SOURCES ${CMAKE_CURRENT_LIST_DIR}/first_thumb.cpp LIBS hmr_media hmr_image)
hmr_add_bench(gdk_thumbs SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdk_thumbs.cpp
              LIBS PkgConfig::GDK_PIXBUF_BENCH Threads::Threads)
hmr_add_bench(list_folder SOURCES ${CMAKE_CURRENT_LIST_DIR}/listing.cpp LIBS hmr_files)
hmr_add_bench(reduced_quality SOURCES ${CMAKE_CURRENT_LIST_DIR}/reduced_quality.cpp
              LIBS hmr_image PkgConfig::GDK_PIXBUF_BENCH)
