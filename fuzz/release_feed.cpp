// What the FFmpeg download reads from the network, on arbitrary bytes: the
// release feed (JSON) from which an archive is chosen, and a sha256sum list
// in which its digest is looked up. A chosen archive comes from the feed only
// under a release archive name, and a digest is always 64 lowercase hex digits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "transcode/ffmpeg_install.h"
#include "transcode/release_selection.h"

namespace {

void check_digest(const std::optional<std::string>& digest) {
  if (!digest) return;
  if (digest->size() != 64) __builtin_trap();
  for (char c : *digest) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hmr::transcode;
  const std::string body(reinterpret_cast<const char*>(data), size);
  InstallConfig config;
  config.fallback_archive_url = "https://example.invalid/fallback/ffmpeg-fallback.tar.xz";
  config.fallback_checksums_url = "https://example.invalid/fallback/checksums.sha256";
  const ReleaseArchive chosen = choose_release_archive(body, config);
  if (chosen.url != config.fallback_archive_url && !is_release_archive_name(chosen.file_name)) {
    __builtin_trap();
  }
  check_digest(chosen.sha256);
  check_digest(find_published_sha256(body, chosen.file_name));
  check_digest(find_published_sha256(body, "ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz"));
  (void)parse_release_version(body);
  return 0;
}
