// The MP4/MOV box walker on arbitrary bytes: it must end, never read outside
// the data, and never walk backwards.
#include <cstddef>
#include <cstdint>

#include "media/probe/codec_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hmr::probe::MemorySource source({data, size});
  hmr::probe::FourCC handler{};
  (void)hmr::probe::find_video_codec(source, 0, size, 0, handler);
  // Ranges that claim more than the data holds, as a damaged length would.
  handler = {};
  (void)hmr::probe::find_video_codec(source, 0, UINT64_MAX, 0, handler);
  return 0;
}
