/*
 * Chooses the structure walk by the header's format and wraps either an open file or bytes in
 * memory as the input it reads. Formats without a walk get a load of the header's size, one frame
 * and no scans.
 */
#include "media/image/engine_load.h"

#include "media/image/engine_walks.h"

namespace hmr::media::image {
namespace {

Result<EngineLoad> walk(Input& input, const ImageHeader& header) {
  const Size size{header.width, header.height};
  switch (header.format) {
    case ImageFormat::kGif: return detail::walk_gif_blocks(input, size);
    case ImageFormat::kPng: return detail::walk_png_chunks(input, size);
    case ImageFormat::kJpeg: return detail::walk_jpeg_segments(input, size);
    default: return EngineLoad{size, 1, 0};  // nothing beyond the header
  }
}

}  // namespace

Result<EngineLoad> read_engine_load(const ImageReader& reader, const ImageHeader& header) {
  // A fresh input starts at position 0 and reads with pread, so the descriptor's own offset
  // neither matters nor moves.
  FdInput input(reader.fd());
  return walk(input, header);
}

Result<EngineLoad> read_engine_load(std::span<const std::uint8_t> bytes,
                                    const ImageHeader& header) {
  MemoryInput input(bytes);
  return walk(input, header);
}

}  // namespace hmr::media::image
