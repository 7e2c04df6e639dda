// The codec's EXIF orientation reader on arbitrary blocks, held to libexif:
// where both read an orientation they must read the same one. The reader
// never allocates and reads IFD0 only, so a block costs one pass over it.
// Blocks are tried as given (a JPEG segment starts with "Exif\0\0", a PNG
// chunk with the TIFF header) and, when the first byte says so, with the
// prefix put before them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libexif_reference.h"
#include "media/image/codec_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> block(data + 1, data + size);
  if (data[0] & 1) block.insert(block.begin(), {'E', 'x', 'i', 'f', 0, 0});
  const auto own = hmr::media::image::detail::orientation_from_exif(block);
  const auto reference = hmr::media::image::testing::libexif_orientation(block);
  if (own && reference && *own != *reference) {
    std::fprintf(stderr, "orientation %d, libexif %d\n", static_cast<int>(*own),
                 static_cast<int>(*reference));
    std::abort();
  }
  return 0;
}
