// Shared pieces of the image codec module's implementation: one decoder per
// format behind the same two calls, the size limit and the EXIF reader.
// Not part of the public interface.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "media/image/byte_input.h"
#include "media/image/image_codec.h"

namespace hmr::media::image::detail {

// Each decoder reads from the input's current start (position 0).
// `at_least` lets a decoder return a smaller picture whose sides are still at
// least that size (JPEG's DCT scaling); {0, 0} asks for the full size.
Result<ImageHeader> read_jpeg_header(Input& input);
Result<Image> decode_jpeg(Input& input, Size at_least);
// The 1/8 picture from the DC coefficients alone (see jpeg_dc_scan.h), or
// nullopt where that decoder does not apply. decode_jpeg takes this path
// whenever it decodes at 1/8 and falls back to libjpeg on nullopt.
std::optional<Image> decode_jpeg_dc_scaled(Input& input, Size at_least);
// The picture at exactly `target` (each side at most the stored one): decoded
// at the smallest of the scales 1/1, 1/2, 1/4 and 1/8 that covers it, in
// strips, each shrunk by area averaging as it arrives; errors as decode_jpeg's.
// With `ycc` the three samples are the file's own YCbCr, for writing as JPEG
// again (encode_jpeg_samples) without converting to RGB and back. The picture
// comes turned by `turn`, as apply_orientation would turn it.
struct FittedJpeg {
  Image picture;
  bool ycc = false;
};
// `ask`, when given, is asked once before any pixel is decoded, with the most
// bytes the decode holds at once (from what the header says: the scale, the
// sampling, several scans); its error ends the decode.
using HeldBytesAsk = std::function<Status(std::uint64_t bytes)>;
Result<FittedJpeg> decode_jpeg_fitted(Input& input, Size target,
                                      Orientation turn = Orientation::kNormal,
                                      const HeldBytesAsk& ask = {});
// encode_jpeg of a picture whose samples are YCbCr when `ycc`. With
// `room_up_front` the output buffer has room for the largest JPEG of that
// size from the start, so that it never grows by copying (and
// encode_jpeg_held_bytes bounds what the encoding holds).
Result<std::vector<std::uint8_t>> encode_jpeg_samples(const Image& picture, int quality,
                                                      ChromaSampling chroma, bool ycc,
                                                      bool room_up_front = false);
// The most bytes encode_jpeg_samples holds at once, with room up front, for a
// picture of this size and layout, its result included.
std::uint64_t encode_jpeg_held_bytes(Size size, PixelLayout layout, ChromaSampling chroma);
Result<ImageHeader> read_png_header(Input& input);
Result<Image> decode_png(Input& input);
Result<ImageHeader> read_gif_header(Input& input);
Result<Image> decode_gif(Input& input);
Result<ImageHeader> read_tiff_header(Input& input);
Result<Image> decode_tiff(Input& input);
Result<ImageHeader> read_bmp_header(Input& input);
Result<Image> decode_bmp(Input& input);

// Fails with the limit text when width x height pixels of `layout` would need
// more than kDecodeLimitBytes. Computed without overflow.
Status check_decode_limit(std::uint64_t width, std::uint64_t height, PixelLayout layout);
// That text, also for a decoder whose own buffers would pass the limit.
std::string decode_limit_text(std::uint64_t width, std::uint64_t height);

// The scan bound of image_codec.h, by the name the decoders use.
using ::hmr::media::image::kMaxJpegScans;

// A picture of the given size with its pixel memory allocated (zeroed).
// Checks the limit first.
Result<Image> allocate_image(std::uint32_t width, std::uint32_t height, PixelLayout layout);

// The orientation stored in an EXIF block: either starting with "Exif\0\0"
// (JPEG APP1) or directly with the TIFF header (PNG eXIf). nullopt when
// absent, out of range or unreadable.
std::optional<Orientation> orientation_from_exif(std::span<const std::uint8_t> exif);

// "<FORMAT> image could not be decoded: <detail>", the codec texts users see.
std::string decode_error(std::string_view format, std::string_view detail);

}  // namespace hmr::media::image::detail
