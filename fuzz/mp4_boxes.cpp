// The MP4/MOV box walker on arbitrary bytes: it must end, never read outside
// the data, never walk backwards, and look at no more than kMaxBoxesWalked
// boxes. Read from a descriptor in blocks, as files are, the walk must find
// what it finds in memory, with a bounded number of preads per box.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "base/unique_fd.h"
#include "media/probe/codec_probe.h"

namespace {

class CountingSource final : public hmr::media::probe::ByteSource {
 public:
  explicit CountingSource(std::span<const std::uint8_t> bytes) : inner_(bytes) {}
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    ++reads;
    return inner_.read_at(offset, out);
  }
  std::uint64_t reads = 0;

 private:
  hmr::media::probe::MemorySource inner_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CountingSource source({data, size});
  hmr::media::probe::FourCC handler{};
  const auto in_memory = hmr::media::probe::find_video_codec(source, 0, size, 0, handler);
  // A header (and a large size) per box, then one handler or sample entry.
  const std::uint64_t walk_reads = source.reads;
  if (walk_reads > 2 * hmr::media::probe::kMaxBoxesWalked + 1) __builtin_trap();
  // Ranges that claim more than the data holds, as a damaged length would.
  handler = {};
  (void)hmr::media::probe::find_video_codec(source, 0, UINT64_MAX, 0, handler);

  hmr::base::UniqueFd file(memfd_create("fuzz-mp4", MFD_CLOEXEC));
  if (!file || (size > 0 && write(file.get(), data, size) != static_cast<ssize_t>(size))) {
    __builtin_trap();
  }
  hmr::media::probe::FdSource from_file(file.get());
  handler = {};
  if (hmr::media::probe::find_video_codec(from_file, 0, size, 0, handler) != in_memory)
    __builtin_trap();
  // A read may cross into a second block; at the end of the file a block
  // takes a second pread to see that nothing follows.
  if (from_file.reads() > 4 * walk_reads) __builtin_trap();
  return 0;
}
