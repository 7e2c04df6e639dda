// The module's entry points: opening files as images, choosing the decoder,
// orientation and thumbnails.
#include "media/image/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/file_open.h"
#include "base/os_error.h"
#include "media/image/codec_internal.h"

namespace hmr::media::image {
namespace {

// Turns files, descriptors and byte spans into headers, decoded pictures or newly encoded ones.
// Reading paths first settle a format through decodable, then switch on it in read_header_from or
// decode_from, which hand the Input to that format's codec. For files, an ImageReader carries the
// descriptor, the format and the header once read. Thumbnails need the header before the pixels,
// because the target size and the turn come from it. Thumbnails and reduced pictures share
// fitted_file, except that a reduced JPEG goes through reduced_jpeg, which shrinks while decoding.
constexpr const char* kUnknownFormatText = "The image format could not be determined";

std::string unsupported_text(ImageFormat format) {
  return "The image format " + std::string(format_name(format)) + " is not supported";
}

// Keeps two refusals apart: no format found at all, and a format that was recognised but has no
// decoder, such as kWebP.
Result<ImageFormat> decodable(std::optional<ImageFormat> format) {
  if (!format) return Error{kUnknownFormatText};
  if (!is_decodable(*format)) return Error{unsupported_text(*format)};
  return *format;
}

// The format to decode a file as. An empty file has none, whatever its name
// says: the decoders would only report running out of bytes.
Result<ImageFormat> decodable(std::optional<ImageFormat> format, FdInput& file) {
  // A failed size query is not reported here; the answer then rests on the format alone.
  Result<std::uint64_t> size = file.size();
  if (size && *size == 0) return Error{kEmptyFileText};
  return decodable(format);
}

Result<ImageHeader> read_header_from(Input& input, ImageFormat format) {
  switch (format) {
    case ImageFormat::kJpeg: return detail::read_jpeg_header(input);
    case ImageFormat::kPng: return detail::read_png_header(input);
    case ImageFormat::kGif: return detail::read_gif_header(input);
    case ImageFormat::kTiff: return detail::read_tiff_header(input);
    case ImageFormat::kBmp: return detail::read_bmp_header(input);
    default: return Error{unsupported_text(format)};
  }
}

// Only the JPEG decoder takes `at_least`, as a lower bound for the scale it picks; the others
// decode at full size. Callers must therefore expect a picture larger than asked. Size{} makes the
// JPEG decoder keep full scale too.
Result<Image> decode_from(Input& input, ImageFormat format, Size at_least) {
  switch (format) {
    case ImageFormat::kJpeg: return detail::decode_jpeg(input, at_least);
    case ImageFormat::kPng: return detail::decode_png(input);
    case ImageFormat::kGif: return detail::decode_gif(input);
    case ImageFormat::kTiff: return detail::decode_tiff(input);
    case ImageFormat::kBmp: return detail::decode_bmp(input);
    default: return Error{unsupported_text(format)};
  }
}

// The size a `box` thumbnail of the picture gets, in stored axes, and the
// turn that brings it upright (kNormal when not oriented).
struct Fitting {
  Size stored;
  Orientation turn = Orientation::kNormal;
};

// The fit is computed on the upright sides and swapped back, so that rounding matches a picture
// turned first. A stored 4000x3000 with kRotate90 and box 400 is upright 3000x4000, fits as
// 300x400, and gives stored 400x300.
Fitting fitting_of(const ImageHeader& header, std::uint32_t box, bool orient) {
  const Orientation turn =
      orient && header.orientation ? *header.orientation : Orientation::kNormal;
  const bool swap = swaps_axes(turn);
  const Size upright = fit_size(swap ? header.height : header.width,
                                swap ? header.width : header.height, box);
  return Fitting{swap ? Size{upright.height, upright.width} : upright, turn};
}

// Header, then pixels decoded at no less than what a `box` thumbnail needs,
// shrunk in stored axes and turned upright last: the same picture as
// orienting first and shrinking after, for less work.
Result<Image> thumbnail_picture(Input& input, ImageFormat format, const ImageHeader& header,
                                std::uint32_t box, bool orient) {
  const Fitting fitting = fitting_of(header, box, orient);
  const Size stored = fitting.stored;
  // make_bytes_thumbnail passes the same input its header was read from, so it may stand past the
  // start of the data.
  Status rewound = input.seek(0);
  if (!rewound) return std::move(rewound).take_error();
  Result<Image> picture = decode_from(input, format, stored);
  if (!picture) return picture;
  Image shrunk = std::move(picture).value();
  // For a 400x300 target a 4000x3000 JPEG is decoded at 1/8, giving 500x375, and averaged down
  // from there. A picture already at the target size skips the pass.
  if (shrunk.width > stored.width || shrunk.height > stored.height) {
    shrunk = downscale(shrunk, stored);
  }
  // This must follow the size comparison: `stored` is in the file's axes, and a quarter turn would
  // swap the sides it is compared with.
  if (fitting.turn != Orientation::kNormal) {
    shrunk = apply_orientation(std::move(shrunk), fitting.turn);
  }
  return shrunk;
}

// Applies to pictures without alpha only; encode_fitted ignores it when it writes a PNG.
struct JpegForm {
  int quality;
  ChromaSampling chroma;
};
constexpr JpegForm kThumbnailJpeg{85, ChromaSampling::kHalved};
constexpr JpegForm kReducedJpeg{kReducedJpegQuality, ChromaSampling::kFull};

Result<EncodedImage> encode_fitted(const Image& picture, JpegForm jpeg_form) {
  // Judged by the layout, not the pixels: a fully opaque RGBA picture still becomes a PNG.
  // Converting to RGBA8 first brings gray with alpha, 16-bit and float samples to one 8-bit form.
  if (has_alpha(picture.layout)) {
    Result<std::vector<std::uint8_t>> png = encode_png(to_rgba8(picture));
    if (!png) return std::move(png).take_error();
    return EncodedImage{std::move(png).value(), kPngMime};
  }
  // No conversion is needed here, since encode_jpeg turns gray and deeper layouts into 8-bit RGB
  // itself.
  Result<std::vector<std::uint8_t>> jpeg = encode_jpeg(picture, jpeg_form.quality, jpeg_form.chroma);
  if (!jpeg) return std::move(jpeg).take_error();
  return EncodedImage{std::move(jpeg).value(), kJpegMime};
}

// The reader keeps owning the descriptor that `input` reads, so it must outlive this call's
// decoding. When reduced_file has already read the header, read_header returns the kept copy.
Result<EncodedImage> fitted_file(ImageReader& reader, std::uint32_t box, JpegForm jpeg_form) {
  Result<ImageHeader> header = reader.read_header();
  if (!header) return std::move(header).take_error();
  FdInput input(reader.fd());
  Result<ImageFormat> format = decodable(reader.format(), input);
  if (!format) return std::move(format).take_error();
  Result<Image> picture = thumbnail_picture(input, *format, *header, box, true);
  if (!picture) return std::move(picture).take_error();
  return encode_fitted(*picture, jpeg_form);
}

// The reduced picture of a JPEG, shrunk in strips as it is decoded, so that
// only the result is held, and written again in the file's own colours.
Result<EncodedImage> reduced_jpeg(Input& input, const ImageHeader& header, std::uint32_t box,
                                  const MemoryAsk& ask) {
  const Fitting fitting = fitting_of(header, box, true);
  detail::HeldBytesAsk decoding_ask;
  if (ask) {
    // The decode's peak, or the picture beside its encoding, whichever is more.
    const Size size = fitting.stored;
    // Widened to 64 bits before multiplying, so large sides cannot wrap. A 1920x1080 kRgb8 result
    // counts 6,220,800 bytes.
    const std::uint64_t picture =
        std::uint64_t{size.width} * size.height * static_cast<std::uint64_t>(bytes_per_pixel(header.layout));
    const std::uint64_t encoding =
        picture + detail::encode_jpeg_held_bytes(size, header.layout, kReducedJpeg.chroma);
    // The decoder knows its scale, and so its peak, only after opening the file, so the question
    // is put from inside it. The larger figure is enough because the decoder's buffers are gone
    // before encoding starts. Capturing `ask` by reference holds because the wrapper is used only
    // during this call.
    decoding_ask = [&ask, encoding](std::uint64_t decoding) {
      return ask(std::max(decoding, encoding));
    };
  }
  // Turned as it is shrunk: no second picture.
  Result<detail::FittedJpeg> fitted =
      detail::decode_jpeg_fitted(input, fitting.stored, fitting.turn, decoding_ask);
  if (!fitted) return std::move(fitted).take_error();
  // `ycc` tells the encoder that the samples are already YCbCr, although the layout says kRgb8;
  // without it the colours would be converted a second time. The last argument reserves the output
  // buffer at its upper bound, which the figure given to `ask` counts.
  Result<std::vector<std::uint8_t>> jpeg = detail::encode_jpeg_samples(
      fitted->picture, kReducedJpeg.quality, kReducedJpeg.chroma, fitted->ycc, true);
  if (!jpeg) return std::move(jpeg).take_error();
  return EncodedImage{std::move(jpeg).value(), kJpegMime};
}

// Both branches ask before any pixel is decoded. A non-JPEG is asked for here, a JPEG inside
// decode_jpeg_fitted.
Result<EncodedImage> reduced_file(ImageReader& reader, std::uint32_t box, const MemoryAsk& ask) {
  Result<ImageHeader> header = reader.read_header();
  if (!header) return std::move(header).take_error();
  if (reader.format() != ImageFormat::kJpeg) {
    if (ask) {
      std::uint64_t bytes = 0;
      // Two 32-bit sides always fit in 64 bits, but up to 16 bytes per pixel on top may not; an
      // overflowing product counts as the limit.
      if (__builtin_mul_overflow(std::uint64_t{header->width} * header->height,
                                 static_cast<std::uint64_t>(bytes_per_pixel(header->layout)), &bytes)) {
        bytes = kDecodeLimitBytes;
      }
      // Never asks for more than the decode limit, as larger pictures are refused before their
      // pixels are allocated. A 20000x20000 kRgb8 picture would be 1,200,000,000 bytes, so
      // 536,870,912 is asked for.
      Status granted = ask(std::min(bytes, kDecodeLimitBytes));
      if (!granted) return std::move(granted).take_error();
    }
    return fitted_file(reader, box, kReducedJpeg);
  }
  FdInput input(reader.fd());
  Result<ImageFormat> format = decodable(reader.format(), input);
  if (!format) return std::move(format).take_error();
  return reduced_jpeg(input, *header, box, ask);
}

}  // namespace

// ---- ImageReader --------------------------------------------------------

ImageReader::ImageReader(base::UniqueFd fd, std::optional<ImageFormat> format)
    : fd_(std::move(fd)), format_(format) {}

// Only a success is kept; after a failure the next call reads the file again.
Result<ImageHeader> ImageReader::read_header() {
  if (header_) return *header_;
  FdInput input(fd_.get());
  Result<ImageFormat> format = decodable(format_, input);
  if (!format) return std::move(format).take_error();
  Result<ImageHeader> header = read_header_from(input, *format);
  if (header) header_ = *header;
  return header;
}

// Does not depend on read_header having been called, and leaves the kept header untouched.
Result<Image> ImageReader::decode() {
  FdInput input(fd_.get());
  Result<ImageFormat> format = decodable(format_, input);
  if (!format) return std::move(format).take_error();
  return decode_from(input, *format, Size{});
}

// The hint is taken from the path here because the descriptor alone carries no name.
Result<ImageReader> open_image_reader(const std::string& path) {
  Result<base::OpenedForReading> opened = open_image_file(path);
  if (!opened) return std::move(opened).take_error();
  return image_reader_from_fd(std::move(opened->fd), format_hint_of_path(path));
}

// `owned` is moved only on success, so the descriptor is closed when a read fails.
Result<ImageReader> image_reader_from_fd(base::UniqueFd owned, std::optional<ImageFormat> hint) {
  const int fd = owned.get();
  std::uint8_t head[16];
  std::size_t got = 0;
  while (got < sizeof head) {
    // pread leaves the descriptor's own file position where it was. Short reads continue at the
    // right offset: after 10 bytes, the next call asks for 6 at offset 10.
    ssize_t n = pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::last_os_error();
    }
    // A file shorter than 16 bytes ends the loop early; only the `got` bytes filled are passed on,
    // never the uninitialised rest.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::optional<ImageFormat> format = sniff_format({head, got});
  // The signature wins over the name: PNG data named photo.jpg is read as PNG. With neither, the
  // reader is still returned, and the error comes from its first header read or decode.
  if (!format) format = hint;
  return ImageReader(std::move(owned), format);
}

Result<Image> load_oriented_image(const std::string& path) {
  Result<ImageReader> reader = open_image_reader(path);
  if (!reader) return std::move(reader).take_error();
  return load_oriented_image(std::move(reader).value());
}

// The header is read first for its orientation, so a header failure ends this before any pixel is
// decoded. The reader is taken by value, and its descriptor is closed on return.
Result<Image> load_oriented_image(ImageReader reader) {
  Result<ImageHeader> header = reader.read_header();
  if (!header) return std::move(header).take_error();
  FdInput input(reader.fd());
  Result<ImageFormat> format = decodable(reader.format(), input);
  if (!format) return std::move(format).take_error();
  Result<Image> picture = decode_from(input, *format, Size{});
  if (!picture) return picture;
  if (!header->orientation) return picture;
  return apply_orientation(std::move(picture).value(), *header->orientation);
}

Result<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes,
                                      std::optional<ImageFormat> format) {
  MemoryInput input(bytes);
  // Unlike a file's extension hint, a format given here overrides the signature. An empty span
  // does not get kEmptyFileText, which belongs to the file overload of decodable.
  Result<ImageFormat> chosen = decodable(format ? format : sniff_format(bytes));
  if (!chosen) return std::move(chosen).take_error();
  return read_header_from(input, *chosen);
}

// Chooses the format as read_image_header does, and returns the picture at full size without
// applying any orientation.
Result<Image> decode_image(std::span<const std::uint8_t> bytes,
                           std::optional<ImageFormat> format) {
  MemoryInput input(bytes);
  Result<ImageFormat> chosen = decodable(format ? format : sniff_format(bytes));
  if (!chosen) return std::move(chosen).take_error();
  return decode_from(input, *chosen, Size{});
}

// No orientation is known here, so the caller passes a picture already upright. A 1000x500 picture
// in box 256 becomes 256x128; one that fits is encoded without a downscale.
Result<EncodedImage> encode_thumbnail(Image picture, std::uint32_t box) {
  const Size target = fit_size(picture.width, picture.height, box);
  if (target.width != picture.width || target.height != picture.height) {
    picture = downscale(picture, target);
  }
  return encode_fitted(picture, kThumbnailJpeg);
}

Result<EncodedImage> make_file_thumbnail(const std::string& path, std::uint32_t box) {
  Result<ImageReader> reader = open_image_reader(path);
  if (!reader) return std::move(reader).take_error();
  return fitted_file(*reader, box, kThumbnailJpeg);
}

Result<EncodedImage> make_file_thumbnail(ImageReader reader, std::uint32_t box) {
  return fitted_file(reader, box, kThumbnailJpeg);
}

// The empty MemoryAsk passed on means that neither branch of reduced_file asks.
Result<EncodedImage> make_file_reduced(const std::string& path, std::uint32_t box) {
  Result<ImageReader> reader = open_image_reader(path);
  if (!reader) return std::move(reader).take_error();
  return reduced_file(*reader, box, {});
}

Result<EncodedImage> make_file_reduced(ImageReader reader, std::uint32_t box) {
  return reduced_file(reader, box, {});
}

// `ask` is used only during the call; an empty one behaves like the overload without it.
Result<EncodedImage> make_file_reduced(ImageReader reader, std::uint32_t box,
                                       const MemoryAsk& ask) {
  return reduced_file(reader, box, ask);
}

Result<EncodedImage> make_bytes_thumbnail(std::span<const std::uint8_t> bytes,
                                          std::uint32_t box) {
  MemoryInput input(bytes);
  Result<ImageFormat> format = decodable(sniff_format(bytes));
  if (!format) return std::move(format).take_error();
  Result<ImageHeader> header = read_header_from(input, *format);
  if (!header) return std::move(header).take_error();
  // With `false` the fit uses the stored sides: a 4000x3000 cover marked kRotate90 gives 400x300
  // in box 400, where a file would give 300x400.
  Result<Image> picture = thumbnail_picture(input, *format, *header, box, false);
  if (!picture) return std::move(picture).take_error();
  return encode_fitted(*picture, kThumbnailJpeg);
}

// The picture goes to encode_png without to_rgba8, unlike in encode_fitted, so 16-bit samples keep
// their depth.
Result<std::vector<std::uint8_t>> load_as_png(const std::string& path) {
  Result<Image> picture = load_oriented_image(path);
  if (!picture) return std::move(picture).take_error();
  return encode_png(*picture);
}

Result<std::vector<std::uint8_t>> load_as_png(ImageReader reader) {
  Result<Image> picture = load_oriented_image(std::move(reader));
  if (!picture) return std::move(picture).take_error();
  return encode_png(*picture);
}

}  // namespace hmr::media::image
