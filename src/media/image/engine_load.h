// What showing a picture as stored asks of a browser engine beyond its
// header, read from the file's structure without decoding it:
// - a GIF's screen grows to its frames (as browsers draw a frame larger than
//   the screen), so the canvas is the largest of the screen and every frame's
//   extent;
// - every frame of an animated PNG is kept decoded: frames counts them (the
//   larger of acTL's count and the fcTL chunks found);
// - every scan of a JPEG is run over the whole picture: scans counts the SOS
//   markers up to EOI (the count stops once it passes kMaxJpegScans).
// The walks read GIF blocks, PNG chunks and JPEG segments and skip image
// data unread; they follow the file as far as a browser's decoder would and
// stop quietly where its structure ends or breaks, so a damaged file costs
// no error here. Any thread; reads the file once, front to back.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "media/image/image_codec.h"

namespace hmr::media::image {

struct EngineLoad {
  Size canvas;               // at least the header's width x height
  std::uint64_t frames = 1;  // an animated PNG's frames; 1 for every other picture
  std::uint64_t scans = 0;   // a JPEG's scans; 0 for other formats
};

// The load of the picture `header` was read from: `reader`'s file, or the
// same bytes in memory. Errors are the OS texts of a failed read.
Result<EngineLoad> read_engine_load(const ImageReader& reader, const ImageHeader& header);
Result<EngineLoad> read_engine_load(std::span<const std::uint8_t> bytes,
                                    const ImageHeader& header);

}  // namespace hmr::media::image
