/*
 * Limits glibc's malloc to one arena and trims it on request.
 */
#include "base/allocator.h"

#include <malloc.h>

namespace hmr::base {

bool use_one_allocator_arena() { return mallopt(M_ARENA_MAX, 1) == 1; }

void give_back_free_memory() { malloc_trim(0); }

}  // namespace hmr::base
