// Copies FFmpeg out of a downloaded release archive, flat, into the FFmpeg
// folder: "ffmpeg" (mode 0755) and any ".dll" of the archive's bin folder.
// ZIP and tar.xz archives, told apart by their first bytes. Each file is
// written under a temporary name and renamed only once it is complete and
// checked, so a damaged program never stands where the lookup finds it.
// A release that is broken beyond what any real one looks like (more
// entries, or more bytes unpacked, than the bounds) is refused with
// "archive too large: ..." before it can fill the disk.
// Runs on the installation's thread; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::transcode {

// The output name for an archive entry name, or none: the piece after the
// first "/bin/" (backslashes read as "/") up to a second one, when it is
// "ffmpeg" or ends in ".dll" and is a plain file name. Pure.
std::optional<std::string> select_ffmpeg_file(std::string_view entry_name);

// Generous for a static FFmpeg release, which holds a few hundred entries
// and unpacks to a few hundred MB. Unpacked bytes count the sizes the
// archive states for all its entries, and apart from them every byte
// written (a ZIP entry may inflate to more than it states).
struct ArchiveBounds {
  std::uint64_t max_entries = 10'000;
  std::uint64_t max_unpacked_bytes = std::uint64_t{1} << 30;
};

// Extracts the selected entries of `archive_path` into `target_dir` (which
// exists). Success, or one error text; earlier files stay.
Status extract_ffmpeg(const std::string& archive_path, const std::string& target_dir,
                      const ArchiveBounds& bounds = {});

}  // namespace hmr::transcode
