/*
 * Keeps a locked set of file versions built from stat, so a lookup matches only when device,
 * inode, size and modification time are all equal.
 */
#include "media/decoding/unreadable_files.h"

namespace hmr::media::decoding {

FileVersion version_of(const struct stat& status) {
  return FileVersion{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

void UnreadableFiles::add(const FileVersion& version) {
  std::lock_guard guard(lock_);
  // Adding a version that is already there changes nothing.
  versions_.insert(version);
}

bool UnreadableFiles::contains(const FileVersion& version) const {
  std::lock_guard guard(lock_);
  return versions_.count(version) != 0;
}

}  // namespace hmr::media::decoding
