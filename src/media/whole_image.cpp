/*
 * Decides whether a whole picture can be sent as stored or has to be decoded and encoded anew, for
 * a picture file and for cover bytes in memory. Both paths read the header, then the load the
 * picture puts on the engine, and let whole_image_form choose. Only a form other than kAsStored
 * leads to decoding, with the caller's before_decoding check run just ahead of it. A file kept as
 * stored is handed on as an open descriptor with its length, a cover as its own string.
 */
#include "media/whole_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "media/cover_mime.h"

namespace hmr::media {

namespace {

// Browsers keep every decoded frame as 8-bit RGBA, whatever the file's depth.
constexpr std::uint64_t kEngineBytesPerPixel = 4;

// True when the frames together exceed the limit; a product that overflows counts as exceeding it.
// A 1000 x 1000 canvas takes 4,000,000 bytes a frame, so 100 frames come to 400,000,000.
bool frames_pass_limit(std::uint64_t frames, image::Size canvas) {
  std::uint64_t bytes = 0;
  const bool overflow =
      __builtin_mul_overflow(std::uint64_t{canvas.width}, std::uint64_t{canvas.height}, &bytes) ||
      __builtin_mul_overflow(bytes, kEngineBytesPerPixel, &bytes) ||
      __builtin_mul_overflow(bytes, frames, &bytes);
  return overflow || bytes > image::kDecodeLimitBytes;
}

// The decoded picture, turned by `orientation` when given, encoded as the
// form asks: PNG, or for kBaseline a baseline JPEG.
Result<image::EncodedImage> reencoded(Result<image::Image> stored, WholeImageForm form,
                                      std::optional<image::Orientation> orientation) {
  // A decoding error passes straight through, so callers hand over the decoder's result unchecked.
  if (!stored) return std::move(stored).take_error();
  image::Image picture = std::move(stored).value();
  if (orientation) picture = image::apply_orientation(std::move(picture), *orientation);
  const bool jpeg = form == WholeImageForm::kBaseline;
  Result<std::vector<std::uint8_t>> bytes =
      jpeg ? image::encode_jpeg(picture, kBaselineJpegQuality, image::ChromaSampling::kFull)
           : image::encode_png(picture);
  if (!bytes) return std::move(bytes).take_error();
  return image::EncodedImage{std::move(bytes).value(), jpeg ? image::kJpegMime : image::kPngMime};
}

// Built in place: GCC 12 takes a moved-from string in a temporary variant
// for a freed stack object (-Wfree-nonheap-object).
Result<WholeCover> as_stored(std::string& cover) {
  // Empties the caller's string, so no view of its bytes may be used afterwards.
  return Result<WholeCover>(WholeCover(std::in_place_index<0>, std::move(cover)));
}

}  // namespace

// The first matching rule wins. An animated PNG over the limit becomes a still before its
// orientation is looked at, yet still comes out upright, because reencoded turns the pixels for
// every form.
Result<WholeImageForm> whole_image_form(const image::ImageHeader& header,
                                        const image::EngineLoad& load) {
  Status limit = image::check_decode_limit(header);
  if (!limit) return std::move(limit).take_error();
  // The larger of each side counts: a 100 x 50 header with an 80 x 200 load canvas is judged as
  // 100 x 200.
  const image::Size canvas{std::max(header.width, load.canvas.width),
                           std::max(header.height, load.canvas.height)};
  const bool grown = canvas.width != header.width || canvas.height != header.height;
  if (header.format == image::ImageFormat::kPng) {
    const bool animated = load.frames > 1 || grown;
    if (animated && frames_pass_limit(load.frames, canvas)) return WholeImageForm::kStill;
  } else if (grown) {
    // Outside PNG there is no still to fall back on, so a picture whose grown canvas exceeds the
    // limit is refused.
    image::ImageHeader drawn = header;
    drawn.width = canvas.width;
    drawn.height = canvas.height;
    Status grown_limit = image::check_decode_limit(drawn);
    if (!grown_limit) return std::move(grown_limit).take_error();
  }
  if (header.format == image::ImageFormat::kJpeg &&
      load.scans > static_cast<std::uint64_t>(image::kMaxJpegScans)) {
    return WholeImageForm::kBaseline;
  }
  const bool turned = header.orientation && *header.orientation != image::Orientation::kNormal;
  // A turned JPEG goes out as stored, since the engine follows its EXIF block; a PNG needs the
  // turn made in its pixels.
  if (header.format == image::ImageFormat::kPng && turned) return WholeImageForm::kUpright;
  return WholeImageForm::kAsStored;
}

Result<WholeImage> prepare_whole_image(const std::string& path) {
  Result<image::ImageReader> reader = image::open_image_reader(path);
  if (!reader) return std::move(reader).take_error();
  return prepare_whole_image(std::move(reader).value());
}

// Takes the reader over, so its file closes on return unless the descriptor is released into the
// result.
Result<WholeImage> prepare_whole_image(image::ImageReader opened,
                                       const BeforeDecoding& before_decoding) {
  image::ImageReader* reader = &opened;
  Result<image::ImageHeader> header = reader->read_header();
  if (!header) return std::move(header).take_error();
  Result<image::EngineLoad> load = image::read_engine_load(*reader, *header);
  if (!load) return std::move(load).take_error();
  Result<WholeImageForm> form = whole_image_form(*header, *load);
  if (!form) return std::move(form).take_error();

  if (*form != WholeImageForm::kAsStored) {
    // Asked only when a decode will follow; its refusal becomes the result, and an empty function
    // lets the decode go ahead.
    if (before_decoding) {
      Status allowed = before_decoding(*header);
      if (!allowed) return std::move(allowed).take_error();
    }
    // The same open file, so the picture judged is the picture decoded.
    Result<image::EncodedImage> encoded = reencoded(reader->decode(), *form, header->orientation);
    if (!encoded) return std::move(encoded).take_error();
    return WholeImage{std::move(encoded).value()};
  }

  struct stat status {};
  // The length has to be read while the reader still holds the descriptor; the region then takes
  // ownership of it.
  if (::fstat(reader->fd(), &status) != 0) return base::last_os_error();
  const auto length = static_cast<std::uint64_t>(status.st_size);
  return WholeImage{FileRegion{std::move(*reader).release_fd(), 0, length}};
}

Result<WholeCover> prepare_whole_cover(std::string cover, const BeforeDecoding& before_decoding) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(cover.data()),
                                            cover.size());
  // Bytes of no recognised picture type are passed on unjudged, before the header reading that
  // could refuse them.
  if (std::strcmp(cover_mime_type(bytes), "application/octet-stream") == 0) return as_stored(cover);
  Result<image::ImageHeader> header = image::read_image_header(bytes, std::nullopt);
  if (!header) return std::move(header).take_error();
  // The engine turns a JPEG by its EXIF block, a PNG not by its eXIf chunk.
  if (header->format != image::ImageFormat::kJpeg) header->orientation.reset();
  Result<image::EngineLoad> load = image::read_engine_load(bytes, *header);
  if (!load) return std::move(load).take_error();
  Result<WholeImageForm> form = whole_image_form(*header, *load);
  if (!form) return std::move(form).take_error();
  // The string may be moved only now, because the header and load were read through a view of it.
  if (*form == WholeImageForm::kAsStored) return as_stored(cover);
  if (before_decoding) {
    Status allowed = before_decoding(*header);
    if (!allowed) return std::move(allowed).take_error();
  }
  Result<image::EncodedImage> encoded =
      reencoded(image::decode_image(bytes, std::nullopt), *form, header->orientation);
  if (!encoded) return std::move(encoded).take_error();
  return WholeCover{std::move(encoded).value()};
}

}  // namespace hmr::media
