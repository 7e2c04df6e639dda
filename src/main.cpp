/*
 * Passes the command line to hmr::run and does nothing else.
 */
#include "lib/startup.h"

int main(int argc, char** argv) { hmr::run(argc, argv); }
