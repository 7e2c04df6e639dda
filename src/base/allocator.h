// The C allocator, set for a program whose large blocks are decoding buffers.
//
// glibc gives a thread that finds the arena busy an arena of its own, up to
// eight per core, and an arena keeps the pages of its largest working set
// after they are freed: eight thumbnail workers on camera photos kept some
// 12 MB each, 95 MB in all, long after the work was done, and no call gives
// the top of such an arena back. With one arena for every thread (the
// program's allocations are few and large, so sharing the lock costs no
// measurable speed) `give_back_free_memory` can return every freed page.
#pragma once

namespace hmr::base {

// Call once at start, before any thread. False when the allocator refuses.
bool use_one_allocator_arena();

// Returns the allocator's free pages to the system. Takes a few
// milliseconds: for when a burst of work has ended. Any thread.
void give_back_free_memory();

}  // namespace hmr::base
