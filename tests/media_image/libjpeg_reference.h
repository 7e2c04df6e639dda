// libjpeg called directly: the writer of test JPEGs with chosen settings, and
// the reference the codec's own JPEG paths are held to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/image/image_codec.h"

namespace hmr::image::testing {

// Luma sampling factors (chroma stays 1x1), the restart interval in MCUs,
// progressive or sequential, Huffman tables optimised for the picture or the
// standard ones.
struct JpegWriteOptions {
  int quality = 75;
  int luma_h = 2;
  int luma_v = 2;
  unsigned restart_interval = 0;
  bool progressive = false;
  bool optimize_coding = false;
};

// `samples` packed row by row with `components` per pixel: 1 is gray, 3 RGB
// (stored as YCbCr), 4 CMYK (libjpeg writes the Adobe marker for it).
std::vector<std::uint8_t> libjpeg_encode(std::uint32_t width, std::uint32_t height,
                                         int components, std::span<const std::uint8_t> samples,
                                         const JpegWriteOptions& options);

// A kL8 or kRgb8 picture.
std::vector<std::uint8_t> libjpeg_encode(const Image& picture, const JpegWriteOptions& options);

// The offset of the scan data: the first byte after the first SOS segment
// (the size of `jpeg` when there is none).
std::size_t scan_data_offset(std::span<const std::uint8_t> jpeg);

// libjpeg's own picture at scale 1/8, gray or RGB; nullopt where it fails.
std::optional<Image> libjpeg_eighth(std::span<const std::uint8_t> jpeg);

}  // namespace hmr::image::testing
