#include "host/page_assets.h"
#include "app/startup.h"

// The page asset table is compiled into each program that carries a page.
int main(int argc, char** argv) { hmr::run(argc, argv, hmr::host::embedded_page_assets()); }
