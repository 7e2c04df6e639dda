// The MP4/MOV box walker on arbitrary bytes: it must end, never read outside
// the data, and never walk backwards. Read from a descriptor, as files are,
// the walk must find what it finds in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "base/unique_fd.h"
#include "media/probe/codec_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hmr::probe::MemorySource source({data, size});
  hmr::probe::FourCC handler{};
  const auto in_memory = hmr::probe::find_video_codec(source, 0, size, 0, handler);
  // Ranges that claim more than the data holds, as a damaged length would.
  handler = {};
  (void)hmr::probe::find_video_codec(source, 0, UINT64_MAX, 0, handler);

  hmr::UniqueFd file(memfd_create("fuzz-mp4", MFD_CLOEXEC));
  if (!file || (size > 0 && write(file.get(), data, size) != static_cast<ssize_t>(size))) {
    __builtin_trap();
  }
  hmr::probe::FdSource from_file(file.get());
  handler = {};
  if (hmr::probe::find_video_codec(from_file, 0, size, 0, handler) != in_memory) __builtin_trap();
  return 0;
}
