// The ZIP reader on arbitrary archive bytes: end records (ZIP64 included)
// and the entry count they announce, central directory, extra fields, local
// headers and the stored or deflated data of every entry, read to the end
// where the CRC-32 is checked. Every failure must be a text; an entry must
// never yield more than its data can.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcode/archive_extraction.h"
#include "transcode/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader takes a descriptor: the input as an in-memory file.
  const int fd = memfd_create("fuzz-zip", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
  // The count the extraction checks first must agree with the directory.
  const auto announced = hmr::transcode::ZipArchive::announced_entries(fd);
  auto archive = hmr::transcode::ZipArchive::open(hmr::base::UniqueFd(fd));
  if (!archive) return 0;
  if (!announced || *announced < archive->size()) __builtin_trap();
  std::vector<char> buffer(4096);
  for (std::size_t i = 0; i < archive->size(); ++i) {
    (void)hmr::transcode::select_ffmpeg_file(archive->info(i).name);
    auto entry = archive->open_entry(i);
    if (!entry) continue;
    // Deflate expands at most about 1032:1; far more output means a runaway.
    const std::uint64_t ceiling = 1100 * std::uint64_t{size} + 4096;
    std::uint64_t total = 0;
    while (true) {
      auto got = (*entry)->read(buffer.data(), buffer.size());
      if (!got || *got == 0) break;
      if (*got > buffer.size()) __builtin_trap();
      total += *got;
      if (total > ceiling) __builtin_trap();
    }
  }
  return 0;
}
