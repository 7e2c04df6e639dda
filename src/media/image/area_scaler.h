// Area averaging of 8-bit rows as they arrive, in integer arithmetic: the
// reduced pictures' scaler, fed by a decoder strip by strip so that the whole
// decoded picture is never held. Each target pixel is the mean of the source
// area it covers, partly covered source pixels counting by their covered
// fraction (the result of downscale(), to within one level), with weights in
// 1/16384 steps and the sums of each column at 1/256 of a level.
//
//   AreaScaler scaler({3000, 2000}, {1920, 1280}, 3, target.pixels.data());
//   for (each decoded row) scaler.push_row(row);   // source.height rows, in order
//
// Given an orientation, the scaler writes each target pixel where
// apply_orientation would move it, so that a turned picture costs no second
// picture and no pass of its own.
//
// Not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/image/image_codec.h"

namespace hmr::media::image::detail {

class AreaScaler {
 public:
  // Rows of `source` pixels of `channels` interleaved samples shrink into
  // `out`, target.width x target.height pixels of the same samples, written
  // row by row as the rows they cover have arrived. Each target side is at
  // least 1 and at most the source's; channels is 1 to 4. With `turn`, `out`
  // holds the target turned by it (width and height swapped for 5 to 8).
  // With `out_channels` (more than `channels`), `out` has that many samples
  // a pixel, this scaler's first at `out` (planes shrunk each by its own
  // scaler into one interleaved picture).
  AreaScaler(Size source, Size target, int channels, std::uint8_t* out,
             Orientation turn = Orientation::kNormal, int out_channels = 0);

  // What a scaler of these sizes allocates (not counting `out`).
  static std::uint64_t held_bytes(Size source, Size target, int channels);

  // The next source row: source.width * channels samples. Rows past the
  // source's height are ignored.
  void push_row(const std::uint8_t* row);

 private:
  void finish_row();

  Size source_;
  Size target_;
  std::size_t channels_;
  std::uint8_t* out_;
  // Where target pixel (x, y) goes in `out`: origin_ + x * x_step_ +
  // y * y_step_, in samples.
  std::ptrdiff_t origin_ = 0;
  std::ptrdiff_t x_step_ = 0;
  std::ptrdiff_t y_step_ = 0;
  std::uint32_t next_source_row_ = 0;
  std::uint32_t next_target_row_ = 0;
  // The columns each target pixel averages: from column_first_[x], taps_ of
  // them, weighted by column_weights_[x * taps_ ..] (zero past its area).
  std::size_t taps_ = 1;
  std::vector<std::uint32_t> column_first_;
  std::vector<std::uint16_t> column_weights_;
  // Weighted sums of the source rows of the target row being gathered and of
  // the next one (a source row straddling the two counts in both), at 8
  // fractional bits.
  std::vector<std::uint16_t> current_;
  std::vector<std::uint16_t> following_;
};

}  // namespace hmr::media::image::detail
