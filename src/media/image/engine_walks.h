// The three structure walks behind read_engine_load, one per format whose
// file asks more of a browser engine than its header says. Each reads its
// input from position 0 through a ByteCursor, starts from the header's size
// and returns the load found; the error of a failed read is the only error.
// Not part of the public interface.
#pragma once

#include "media/image/byte_input.h"
#include "media/image/engine_load.h"

namespace hmr::media::image::detail {

// GIF blocks: the screen and every image descriptor's extent.
Result<EngineLoad> walk_gif_blocks(Input& input, Size screen);
// PNG chunks: acTL's frame count and the fcTL frames' count and extents.
Result<EngineLoad> walk_png_chunks(Input& input, Size canvas);
// JPEG segments and entropy-coded data: the SOS markers up to EOI.
Result<EngineLoad> walk_jpeg_segments(Input& input, Size picture);

}  // namespace hmr::media::image::detail
