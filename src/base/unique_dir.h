// UniqueDir: sole owner of one open directory stream, closed when it goes
// away. Move-only; any thread.
#pragma once

#include <dirent.h>

#include <memory>

namespace hmr::base {

struct DirStreamCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirStreamCloser>;

}  // namespace hmr::base
