// Baseline JPEGs at 1/8 scale from their DC coefficients alone.
//
// At 1/8 scale every 8x8 block becomes one pixel, the block's DC value, so the
// AC coefficients only have to be stepped over. This decoder does that with a
// table that passes several Huffman symbols (code and extra bits) per lookup,
// over entropy data unstuffed once up front. It covers what cameras and
// editors write: one interleaved Huffman scan, 8-bit samples, gray or YCbCr,
// sampling factors of 1 and 2, restart markers. Everything else, and any data
// it cannot read cleanly, it declines; the caller then decodes through libjpeg,
// so odd and damaged files give the same picture as before. What follows the
// last block is not read, so junk there does not cost a complete picture.
//
// The picture equals libjpeg's 1/8 output exactly, except for subsampled
// chroma: its DC values are upsampled (libjpeg reads a 2x2 IDCT there), which
// halves the colour resolution. That path is taken only while the subsampled
// plane still holds at least the size the caller will shrink to, so the
// colours lose nothing at that size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/image/image_codec.h"

namespace hmr::media::image::detail {

// A Huffman table as a DHT segment stores it: the number of codes of each
// length 1..16 (counts[0] unused) and the symbols in code order.
struct HuffmanSpec {
  std::array<std::uint8_t, 17> counts{};
  std::array<std::uint8_t, 256> symbols{};
};

struct DcScanComponent {
  unsigned h_samp = 1;  // sampling factors, 1..4 as stored
  unsigned v_samp = 1;
  std::uint16_t dc_quant = 1;  // the quantisation table's first value
  const HuffmanSpec* dc_table = nullptr;
  const HuffmanSpec* ac_table = nullptr;
};

struct DcScanFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<DcScanComponent> components;  // 1 (gray) or 3 (YCbCr), scan order
  unsigned restart_interval = 0;            // in MCUs; 0 for none
};

// The picture at ceil(width/8) x ceil(height/8), kL8 or kRgb8, from the
// entropy-coded data that follows the SOS segment (markers included, as in
// the file; it is unstuffed in place). nullopt when the frame is outside what
// this decoder covers, a subsampled plane is smaller than `at_least`, or the
// data is not clean.
std::optional<Image> decode_dc_scan(const DcScanFrame& frame, std::vector<std::uint8_t> data,
                                    Size at_least);

}  // namespace hmr::media::image::detail
