// The C allocator's settings for the engine's web and network processes,
// handed to them in their environment.
//
// glibc serves a block above its mmap threshold from a mapping of its own
// and gives it back when freed, but after the first such free it raises the
// threshold to that block's size (up to 32 MiB): the engine's later picture
// buffers then come from the heap, and the heap returns only its top. After
// fifty photos shown and closed, the web process kept some 31 MiB of freed
// heap this way. With the threshold fixed where glibc starts it, freed
// buffers go back at once; the price is a fresh mapping for each picture,
// some 13 ms more to show again a photo shown before (126 to 140 ms;
// bench/memory.sh --page measures both).
#pragma once

#include <string>

namespace hmr::host {

// GLIBC_TUNABLES with the engine's settings added to `current` (the
// variable's value, or null); a setting the user already gave is kept.
std::string engine_malloc_tunables(const char* current);

// Sets GLIBC_TUNABLES for the processes started from now on (this process
// read its own at start). Calls setenv: before the process starts its
// first thread.
void set_engine_allocator();

}  // namespace hmr::host
