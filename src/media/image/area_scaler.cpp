#include "media/image/area_scaler.h"

#include <algorithm>
#include <utility>

namespace hmr::media::image::detail {
namespace {

// Weights are in 1/2^14 of a target pixel. A column of 8-bit samples sums
// to at most 255 at 8 fractional bits (65280), each product taken as the high
// half of a 16-bit multiply, for the horizontal pass, whose sums stay below
// 2^32.
constexpr unsigned kWeightBits = 14;
constexpr unsigned kOutShift = 2 * kWeightBits - 6;

// Along one axis, with S source and D target pixels, target i covers
// [i*S, (i+1)*S) and source j covers [j*D, (j+1)*D), in units of 1/D of a
// source pixel. The share of the first `part` units of a target pixel, rounded
// the same way for every boundary so that a target's weights sum to 2^14.
std::uint32_t share(std::uint64_t part, std::uint64_t source) {
  return static_cast<std::uint32_t>(((part << kWeightBits) + source / 2) / source);
}

// The weight of source j in target i, which overlap.
std::uint16_t weight(std::uint64_t i, std::uint64_t j, std::uint64_t source, std::uint64_t target) {
  const std::uint64_t begin = std::max(j * target, i * source);
  const std::uint64_t end = std::min((j + 1) * target, (i + 1) * source);
  return static_cast<std::uint16_t>(share(end - i * source, source) -
                                    share(begin - i * source, source));
}

// The loop over whole rows, in AVX2 where the processor has it: in 16-bit
// lanes, (sample << 8) * (w << 2) >> 16 is sample * w / 64, the product at 8
// fractional bits, rounded down.
[[gnu::target_clones("avx2", "default")]]
void accumulate(std::uint16_t* __restrict sums, const std::uint8_t* __restrict row,
                std::uint32_t w, std::size_t count) {
  if (w == 1u << kWeightBits) {
    for (std::size_t k = 0; k < count; ++k) sums[k] = static_cast<std::uint16_t>(sums[k] + (row[k] << 8));
    return;
  }
  const auto w4 = static_cast<std::uint16_t>(w << 2);
  for (std::size_t k = 0; k < count; ++k) {
    const auto sample = static_cast<std::uint16_t>(row[k] << 8);
    sums[k] = static_cast<std::uint16_t>(sums[k] + ((std::uint32_t{sample} * w4) >> 16));
  }
}

// At most 255: the weights sum to 2^14 and the columns to at most 65280.
std::uint8_t rounded(std::uint32_t sum) {
  return static_cast<std::uint8_t>((sum + (1u << (kOutShift - 1))) >> kOutShift);
}

// Every target pixel from `taps` columns (zero weights where it covers fewer),
// `taps` known when compiled for the common cases.
// `step` samples apart in `out` (across a turned picture's rows when turned).
template <std::size_t Channels, std::size_t Taps>
void shrink_row(const std::uint16_t* __restrict columns, std::uint8_t* __restrict out,
                std::ptrdiff_t step, std::uint32_t width, std::size_t taps,
                const std::uint32_t* first, const std::uint16_t* weights) {
  const std::size_t count = Taps ? Taps : taps;
  for (std::uint32_t x = 0; x < width; ++x, out += step, weights += count) {
    std::uint32_t sum[Channels] = {};
    const std::uint16_t* in = columns + std::size_t{first[x]} * Channels;
    for (std::size_t k = 0; k < count; ++k, in += Channels) {
      const std::uint32_t w = weights[k];
      for (std::size_t c = 0; c < Channels; ++c) sum[c] += w * in[c];
    }
    for (std::size_t c = 0; c < Channels; ++c) out[c] = rounded(sum[c]);
  }
}

template <std::size_t Channels>
void shrink_row_of(const std::uint16_t* columns, std::uint8_t* out, std::ptrdiff_t step,
                   std::uint32_t width, std::size_t taps, const std::uint32_t* first,
                   const std::uint16_t* weights) {
  switch (taps) {
    case 2: return shrink_row<Channels, 2>(columns, out, step, width, taps, first, weights);
    case 3: return shrink_row<Channels, 3>(columns, out, step, width, taps, first, weights);
    case 4: return shrink_row<Channels, 4>(columns, out, step, width, taps, first, weights);
    default: return shrink_row<Channels, 0>(columns, out, step, width, taps, first, weights);
  }
}

}  // namespace

AreaScaler::AreaScaler(Size source, Size target, int channels, std::uint8_t* out,
                       Orientation turn, int out_channels)
    : source_(source), target_(target), channels_(static_cast<std::size_t>(channels)), out_(out) {
  // The moves of apply_orientation, in pixels of the turned picture.
  const std::ptrdiff_t w = target.width;
  const std::ptrdiff_t h = target.height;
  const std::ptrdiff_t across = swaps_axes(turn) ? h : w;  // the turned picture's width
  struct Placement {
    std::ptrdiff_t origin, x_step, y_step;
  };
  const Placement placement = [&]() -> Placement {
    switch (turn) {
      case Orientation::kNormal: break;
      case Orientation::kFlipHorizontal: return {w - 1, -1, across};
      case Orientation::kRotate180: return {(h - 1) * across + w - 1, -1, -across};
      case Orientation::kFlipVertical: return {(h - 1) * across, 1, -across};
      case Orientation::kRotate90FlipHorizontal: return {0, across, 1};
      case Orientation::kRotate90: return {h - 1, across, -1};
      case Orientation::kRotate270FlipHorizontal: return {(w - 1) * across + h - 1, -across, -1};
      case Orientation::kRotate270: return {(w - 1) * across, -across, 1};
    }
    return {0, 1, across};
  }();
  const auto pixel = static_cast<std::ptrdiff_t>(std::max(out_channels, channels));
  origin_ = placement.origin * pixel;
  x_step_ = placement.x_step * pixel;
  y_step_ = placement.y_step * pixel;
  const std::uint64_t s = source.width;
  const std::uint64_t d = target.width;
  // As many taps for every pixel as the widest needs, so that the loop over
  // them has one length; a pixel near the right edge starts further left.
  for (std::uint64_t i = 0; i < d; ++i) {
    taps_ = std::max<std::size_t>(taps_, ((i + 1) * s - 1) / d - i * s / d + 1);
  }
  column_first_.resize(target.width);
  column_weights_.assign(taps_ * target.width, 0);
  for (std::uint64_t i = 0; i < d; ++i) {
    const std::uint64_t first = i * s / d;
    const std::uint64_t last = ((i + 1) * s - 1) / d;
    const std::uint64_t start = std::min<std::uint64_t>(first, s - taps_);
    column_first_[i] = static_cast<std::uint32_t>(start);
    for (std::uint64_t j = first; j <= last; ++j) {
      column_weights_[i * taps_ + (j - start)] = weight(i, j, s, d);
    }
  }
  const std::size_t samples = std::size_t{source.width} * channels_;
  current_.assign(samples, 0);
  following_.assign(samples, 0);
}

std::uint64_t AreaScaler::held_bytes(Size source, Size target, int channels) {
  // Every target pixel spans at most ceil(S / D) + 1 source pixels.
  const std::uint64_t d = std::max<std::uint32_t>(target.width, 1);
  const std::uint64_t taps = (source.width + d - 1) / d + 1;
  return sizeof(AreaScaler) + d * (sizeof(std::uint32_t) + taps * sizeof(std::uint16_t)) +
         2 * std::uint64_t{source.width} * static_cast<std::uint64_t>(channels) *
             sizeof(std::uint16_t);
}

void AreaScaler::push_row(const std::uint8_t* row) {
  if (next_source_row_ >= source_.height) return;
  const std::uint64_t s = source_.height;
  const std::uint64_t d = target_.height;
  const std::uint64_t j = next_source_row_++;
  const std::uint64_t i = next_target_row_;  // j * d / s: rows end as they are complete
  const std::size_t samples = current_.size();
  if (const std::uint16_t w = weight(i, j, s, d)) accumulate(current_.data(), row, w, samples);
  const std::uint64_t end = (j + 1) * d;
  const std::uint64_t row_end = (i + 1) * s;
  if (end < row_end) return;
  // A source row never spans more than two target rows, as d <= s.
  if (end > row_end) {
    if (const std::uint16_t w = weight(i + 1, j, s, d)) {
      accumulate(following_.data(), row, w, samples);
    }
  }
  finish_row();
}

void AreaScaler::finish_row() {
  std::uint8_t* out = out_ + origin_ + static_cast<std::ptrdiff_t>(next_target_row_) * y_step_;
  const std::uint16_t* columns = current_.data();
  const std::uint32_t* first = column_first_.data();
  const std::uint16_t* weights = column_weights_.data();
  const std::uint32_t width = target_.width;
  const std::ptrdiff_t step = x_step_;
  switch (channels_) {
    case 1: shrink_row_of<1>(columns, out, step, width, taps_, first, weights); break;
    case 2: shrink_row<2, 0>(columns, out, step, width, taps_, first, weights); break;
    case 3: shrink_row_of<3>(columns, out, step, width, taps_, first, weights); break;
    default: shrink_row<4, 0>(columns, out, step, width, taps_, first, weights); break;
  }
  ++next_target_row_;
  std::swap(current_, following_);
  std::fill(following_.begin(), following_.end(), std::uint16_t{0});
}

}  // namespace hmr::media::image::detail
