#include "app/startup.h"
#include "host/page_assets.h"

// The page asset table is compiled into each program that carries a page.
int main(int argc, char** argv) { hmr::app::run(argc, argv, hmr::host::embedded_page_assets()); }
