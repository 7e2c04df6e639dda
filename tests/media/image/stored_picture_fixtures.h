// Pictures whose structure asks more of a browser engine than their header
// says: GIF frames placed past the screen, animated PNGs, JPEGs with repeated
// scans. Assembled byte by byte from pictures the codec writes.
#pragma once

#include <cstdint>
#include <vector>

#include "image_fixtures.h"

namespace hmr::media::image::testing {

struct GifFrame {
  std::uint16_t left = 0, top = 0, width = 1, height = 1;
};

// A GIF89a on a width x height screen holding `frames` (each a few bytes of
// image data, the first pixel drawn), every frame after a graphic control
// extension.
Bytes gif_with_frames(std::uint16_t width, std::uint16_t height,
                      const std::vector<GifFrame>& frames);

// `png` made an animated PNG: acTL declaring `declared` frames, and the still
// picture as the first frame (an fcTL of its size before IDAT), followed by
// `stored - 1` more frames, each an fcTL and an fdAT holding the still's
// image data again.
Bytes animated_png(const Bytes& png, std::uint32_t declared, std::uint32_t stored);

// `jpeg` with its last scan (SOS segment and entropy-coded data) repeated up
// to `scans` scans in all, as libjpeg accepts a repeated scan.
Bytes with_scans(const Bytes& jpeg, int scans);

}  // namespace hmr::media::image::testing
