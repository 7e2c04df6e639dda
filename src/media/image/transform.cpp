// Orientation, area-averaging downscale and 8-bit conversions, for every
// pixel layout.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "media/image/codec_internal.h"

namespace hmr::media::image {
namespace {

// One target index's share of the source indices along one axis. With
// source length S and target length D, target i covers [i*S, (i+1)*S) and
// source j covers [j*D, (j+1)*D) in units of 1/D; weights are overlap / S.
struct Tap {
  // weights[k] belongs to source index first + k.
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Works in whole numbers, so neighbouring targets share a source pixel exactly. From 5 to 2,
// target 0 covers [0, 5) and takes sources 0, 1, 2 with weights 0.4, 0.4, 0.2; target 1 takes
// sources 2, 3, 4 with 0.2, 0.4, 0.4. The source length must not be 0, which downscale ensures.
std::vector<Tap> make_taps(std::uint32_t source, std::uint32_t target) {
  std::vector<Tap> taps(target);
  const std::uint64_t s = source;
  const std::uint64_t d = target;
  for (std::uint64_t i = 0; i < d; ++i) {
    const std::uint64_t begin = i * s;
    const std::uint64_t end = (i + 1) * s;
    const std::uint64_t first = begin / d;
    // The range is half-open, hence end - 1. Without it the last target would reach source index
    // S, one past the end.
    const std::uint64_t last = (end - 1) / d;
    Tap& tap = taps[i];
    tap.first = static_cast<std::uint32_t>(first);
    for (std::uint64_t j = first; j <= last; ++j) {
      const std::uint64_t overlap = std::min(end, (j + 1) * d) - std::max(begin, j * d);
      tap.weights.push_back(static_cast<float>(static_cast<double>(overlap) / static_cast<double>(s)));
    }
  }
  return taps;
}

// The index counts samples, not bytes. memcpy reads the sample without requiring the byte buffer
// to be aligned for it.
template <class Sample>
float load(const std::uint8_t* base, std::size_t index) {
  Sample value;
  std::memcpy(&value, base + index * sizeof(Sample), sizeof(Sample));
  return static_cast<float>(value);
}

template <class Sample>
void store(std::uint8_t* base, std::size_t index, float value) {
  Sample out;
  if constexpr (std::is_floating_point_v<Sample>) {
    out = value;
  } else {
    // Adding 0.5 before the cast rounds to nearest: 99.6 becomes 100.1 and is stored as 100. The
    // clamp keeps rounding at the top from leaving the range, as 254.6 becomes 255.1 and then 255.
    // Float samples are stored unclamped, so values above 1 survive.
    constexpr float kMax = static_cast<float>(std::numeric_limits<Sample>::max());
    out = static_cast<Sample>(std::clamp(value + 0.5f, 0.0f, kMax));
  }
  std::memcpy(base + index * sizeof(Sample), &out, sizeof(Sample));
}

// Sample must match the layout's sample size. Narrowing the rows first leaves the vertical pass
// less to do, and keeping floats between the passes means integer samples are rounded once, in
// store.
template <class Sample>
Image downscale_as(const Image& picture, Size target) {
  const std::size_t channels = static_cast<std::size_t>(channel_count(picture.layout));
  const std::vector<Tap> columns = make_taps(picture.width, target.width);
  const std::vector<Tap> rows = make_taps(picture.height, target.height);
  // Horizontal pass into floats, then vertical into the target layout.
  std::vector<float> narrow(std::size_t{target.width} * picture.height * channels);
  for (std::size_t y = 0; y < picture.height; ++y) {
    // Counted in samples; load multiplies by the sample size.
    const std::size_t row = y * picture.width * channels;
    float* out = narrow.data() + y * target.width * channels;
    for (std::size_t x = 0; x < target.width; ++x) {
      const Tap& tap = columns[x];
      for (std::size_t c = 0; c < channels; ++c) {
        float sum = 0;
        for (std::size_t k = 0; k < tap.weights.size(); ++k) {
          sum += tap.weights[k] *
                 load<Sample>(picture.pixels.data(), row + (tap.first + k) * channels + c);
        }
        out[x * channels + c] = sum;
      }
    }
  }
  Image result;
  result.width = target.width;
  result.height = target.height;
  result.layout = picture.layout;
  result.pixels.resize(std::size_t{target.width} * target.height * channels * sizeof(Sample));
  const std::size_t line = std::size_t{target.width} * channels;
  std::vector<float> sum(line);
  for (std::size_t y = 0; y < target.height; ++y) {
    const Tap& tap = rows[y];
    // The accumulator is reused between target rows and must start each one from zero.
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      const float* in = narrow.data() + (tap.first + k) * line;
      const float weight = tap.weights[k];
      // Adds a whole source row at a time, which walks memory in order instead of jumping down the
      // columns.
      for (std::size_t i = 0; i < line; ++i) sum[i] += weight * in[i];
    }
    for (std::size_t i = 0; i < line; ++i) store<Sample>(result.pixels.data(), y * line + i, sum[i]);
  }
  return result;
}

// One sample of any layout as 8 bits.
std::uint8_t sample8(const Image& picture, std::size_t index) {
  switch (bytes_per_sample(picture.layout)) {
    case 1: return picture.pixels[index];
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, picture.pixels.data() + index * 2, 2);
      // Since 65535 = 255 * 257, dividing by 257 maps the full range, and 128 makes it round: 128
      // gives 0, 129 gives 1, 32768 gives 128 and 65535 gives 255.
      return static_cast<std::uint8_t>((v + 128u) / 257u);
    }
    default: {
      float v;
      std::memcpy(&v, picture.pixels.data() + index * 4, 4);
      // Testing for not greater than zero catches NaN, which a test for less than or equal would
      // let through to the cast.
      if (!(v > 0.0f)) return 0;  // also NaN
      if (v >= 1.0f) return 255;
      // Here v lies strictly between 0 and 1, so the cast stays in range: 0.5 gives 128.
      return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
    }
  }
}

// Gray is repeated into the three colour channels. When alpha is not wanted it is dropped, with no
// blending against a background.
Image convert8(const Image& picture, bool alpha) {
  const int in_channels = channel_count(picture.layout);
  const int out_channels = alpha ? 4 : 3;
  Image result;
  result.width = picture.width;
  result.height = picture.height;
  result.layout = alpha ? PixelLayout::kRgba8 : PixelLayout::kRgb8;
  const std::size_t count = std::size_t{picture.width} * picture.height;
  result.pixels.resize(count * out_channels);
  std::uint8_t* out = result.pixels.data();
  for (std::size_t i = 0; i < count; ++i, out += out_channels) {
    const std::size_t base = i * in_channels;
    if (in_channels <= 2) {
      out[0] = out[1] = out[2] = sample8(picture, base);
    } else {
      out[0] = sample8(picture, base);
      out[1] = sample8(picture, base + 1);
      out[2] = sample8(picture, base + 2);
    }
    // Alpha is the last channel, index 1 for gray with alpha and 3 for RGBA. Layouts without it
    // come out opaque.
    if (alpha) out[3] = has_alpha(picture.layout) ? sample8(picture, base + in_channels - 1) : 255;
  }
  return result;
}

}  // namespace

// Keeps the proportions and never enlarges: 4000x3000 in a box of 1000 gives 1000x750.
Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t box) {
  if (width <= box && height <= box) return {width, height};
  const double ratio = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
  auto side = [ratio](std::uint32_t length) {
    const double scaled = std::round(static_cast<double>(length) * ratio);
    // A very thin picture would round down to nothing: 10000x5 in a box of 100 scales the height
    // to 0.05, which is raised to 1.
    return scaled < 1.0 ? std::uint32_t{1} : static_cast<std::uint32_t>(scaled);
  };
  return {side(width), side(height)};
}

// Walks the source in order and computes where each pixel lands. The picture is taken by value, so
// the normal orientation hands it back without copying the pixels again.
Image apply_orientation(Image picture, Orientation orientation) {
  if (orientation == Orientation::kNormal) return picture;
  const std::size_t w = picture.width;
  const std::size_t h = picture.height;
  const std::size_t pixel = static_cast<std::size_t>(bytes_per_pixel(picture.layout));
  const bool swap = swaps_axes(orientation);
  Image result;
  result.layout = picture.layout;
  result.width = swap ? picture.height : picture.width;
  result.height = swap ? picture.width : picture.height;
  result.pixels.resize(picture.pixels.size());
  // Target rows use the new width, which is the old height when the axes swap.
  const std::size_t out_width = result.width;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* in = picture.pixels.data() + y * w * pixel;
    for (std::size_t x = 0; x < w; ++x, in += pixel) {
      std::size_t dx = x;
      std::size_t dy = y;
      // The last four cases exchange x and y and must be the ones for which swaps_axes is true, or
      // the target offsets would not fit the result. Rotating a 3x2 picture by 90 degrees gives
      // 2x3, and its top left pixel goes to x = 1, y = 0, the top right.
      switch (orientation) {
        case Orientation::kNormal: break;
        case Orientation::kFlipHorizontal: dx = w - 1 - x; break;
        case Orientation::kRotate180: dx = w - 1 - x; dy = h - 1 - y; break;
        case Orientation::kFlipVertical: dy = h - 1 - y; break;
        case Orientation::kRotate90FlipHorizontal: dx = y; dy = x; break;
        case Orientation::kRotate90: dx = h - 1 - y; dy = x; break;
        case Orientation::kRotate270FlipHorizontal: dx = h - 1 - y; dy = w - 1 - x; break;
        case Orientation::kRotate270: dx = y; dy = w - 1 - x; break;
      }
      std::memcpy(result.pixels.data() + (dy * out_width + dx) * pixel, in, pixel);
    }
  }
  return result;
}

Image downscale(const Image& picture, Size target) {
  // A zero side, an enlargement along either axis or an unchanged size returns a plain copy.
  // make_taps therefore sees lengths of at least 1 and a target no longer than its source.
  if (target.width == 0 || target.height == 0 || target.width > picture.width ||
      target.height > picture.height ||
      (target.width == picture.width && target.height == picture.height)) {
    return picture;
  }
  switch (bytes_per_sample(picture.layout)) {
    case 1: return downscale_as<std::uint8_t>(picture, target);
    case 2: return downscale_as<std::uint16_t>(picture, target);
    default: return downscale_as<float>(picture, target);
  }
}

Image to_rgb8(const Image& picture) { return convert8(picture, false); }
Image to_rgba8(const Image& picture) { return convert8(picture, true); }

}  // namespace hmr::media::image
