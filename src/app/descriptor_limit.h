// The process's limit on open descriptors. The usual soft limit (1024) is
// far below the hard one, and the program holds many descriptors at once:
// media connections and the files they send, folder listings, file
// information, converters. Raised once at start, before anything opens
// descriptors or starts threads; child processes inherit it.
#pragma once

#include <cstdint>

namespace hmr::app {

// Sets the soft RLIMIT_NOFILE to the hard one and returns the soft limit in
// force afterwards (unchanged when the system refuses).
std::uint64_t raise_descriptor_limit();

}  // namespace hmr::app
