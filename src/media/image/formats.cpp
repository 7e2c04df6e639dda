// The module's tables and checks without its codecs: formats by signature and
// extension, pixel layouts, the decode limit, and opening a file as an image.
// What the program itself uses, linked without the codec libraries.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/file_open.h"
#include "base/os_error.h"
#include "media/image/codec_internal.h"

namespace hmr::media::image {
namespace {

// The length is tested before memcmp, so a short head is simply no match: "WEBP" at offset 8 needs
// 12 bytes.
bool starts_with(std::span<const std::uint8_t> head, std::string_view signature,
                 std::size_t offset = 0) {
  if (head.size() < offset + signature.size()) return false;
  return std::memcmp(head.data() + offset, signature.data(), signature.size()) == 0;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a format added
// without a name.
std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kJpeg: return "JPEG";
    case ImageFormat::kGif: return "GIF";
    case ImageFormat::kTiff: return "TIFF";
    case ImageFormat::kBmp: return "BMP";
    case ImageFormat::kWebP: return "WebP";
    case ImageFormat::kDds: return "DDS";
    case ImageFormat::kIco: return "ICO";
    case ImageFormat::kHdr: return "Radiance HDR";
    case ImageFormat::kAvif: return "AVIF";
    case ImageFormat::kOpenExr: return "OpenEXR";
    case ImageFormat::kQoi: return "QOI";
    case ImageFormat::kPnm: return "PNM";
    case ImageFormat::kFarbfeld: return "farbfeld";
  }
  return "unknown";
}

// Must agree with the decoders declared in codec_internal.h; the other formats are recognised but
// have none there.
bool is_decodable(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
    case ImageFormat::kJpeg:
    case ImageFormat::kGif:
    case ImageFormat::kTiff:
    case ImageFormat::kBmp: return true;
    default: return false;
  }
}

// The first match wins. The two signatures of only two bytes, PNM and BMP, are tried last because
// they match most easily. A head too short for a signature just fails that test, and an empty one
// gives nullopt.
std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> head) {
  if (head.size() > 16) head = head.first(16);
  using namespace std::string_view_literals;
  // The sv suffix matters throughout: it keeps the zero bytes inside a signature. As a plain C
  // string the ICO signature would end at its first byte, be empty and match every file.
  if (starts_with(head, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::kPng;
  if (starts_with(head, "\xff\xd8\xff"sv)) return ImageFormat::kJpeg;
  if (starts_with(head, "GIF87a"sv) || starts_with(head, "GIF89a"sv)) return ImageFormat::kGif;
  if (starts_with(head, "MM\x00\x2a"sv) || starts_with(head, "II\x2a\x00"sv)) {
    return ImageFormat::kTiff;
  }
  if (starts_with(head, "RIFF"sv) && starts_with(head, "WEBP"sv, 8)) return ImageFormat::kWebP;
  if (starts_with(head, "DDS "sv)) return ImageFormat::kDds;
  if (starts_with(head, "\x00\x00\x01\x00"sv)) return ImageFormat::kIco;
  if (starts_with(head, "#?RADIANCE"sv)) return ImageFormat::kHdr;
  // An AVIF file opens with a box whose first four bytes are its length, which varies, so the
  // match starts at the type after it.
  if (starts_with(head, "ftypavif"sv, 4)) return ImageFormat::kAvif;
  if (starts_with(head, "\x76\x2f\x31\x01"sv)) return ImageFormat::kOpenExr;
  if (starts_with(head, "qoif"sv)) return ImageFormat::kQoi;
  if (starts_with(head, "farbfeld"sv)) return ImageFormat::kFarbfeld;
  if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7') {
    return ImageFormat::kPnm;
  }
  if (starts_with(head, "BM"sv)) return ImageFormat::kBmp;
  return std::nullopt;
}

// Expects the extension without its dot. Only ASCII letters are folded, by hand, so the result
// does not depend on the locale.
std::optional<ImageFormat> format_from_extension(std::string_view extension) {
  std::string ext(extension);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext == "png" || ext == "apng") return ImageFormat::kPng;
  if (ext == "jpg" || ext == "jpeg" || ext == "jfif") return ImageFormat::kJpeg;
  if (ext == "gif") return ImageFormat::kGif;
  if (ext == "tif" || ext == "tiff") return ImageFormat::kTiff;
  if (ext == "bmp") return ImageFormat::kBmp;
  if (ext == "webp") return ImageFormat::kWebP;
  if (ext == "dds") return ImageFormat::kDds;
  if (ext == "ico") return ImageFormat::kIco;
  if (ext == "hdr") return ImageFormat::kHdr;
  if (ext == "avif") return ImageFormat::kAvif;
  if (ext == "exr") return ImageFormat::kOpenExr;
  if (ext == "qoi") return ImageFormat::kQoi;
  if (ext == "pbm" || ext == "pgm" || ext == "ppm" || ext == "pam" || ext == "pnm") {
    return ImageFormat::kPnm;
  }
  if (ext == "ff") return ImageFormat::kFarbfeld;
  return std::nullopt;
}

// A value outside the enum falls through to 4, the largest count, so that sizes computed from it
// err upwards.
int channel_count(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kL8:
    case PixelLayout::kL16: return 1;
    case PixelLayout::kLa8:
    case PixelLayout::kLa16: return 2;
    case PixelLayout::kRgb8:
    case PixelLayout::kRgb16:
    case PixelLayout::kRgb32F: return 3;
    case PixelLayout::kRgba8:
    case PixelLayout::kRgba16:
    case PixelLayout::kRgba32F: return 4;
  }
  return 4;
}

int bytes_per_sample(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kL8:
    case PixelLayout::kLa8:
    case PixelLayout::kRgb8:
    case PixelLayout::kRgba8: return 1;
    case PixelLayout::kL16:
    case PixelLayout::kLa16:
    case PixelLayout::kRgb16:
    case PixelLayout::kRgba16: return 2;
    case PixelLayout::kRgb32F:
    case PixelLayout::kRgba32F: return 4;
  }
  return 4;
}

// Every buffer size in the module rests on this product: kRgb8 gives 3 x 1 = 3 bytes, kRgba16
// gives 4 x 2 = 8, kRgb32F gives 3 x 4 = 12.
int bytes_per_pixel(PixelLayout layout) { return channel_count(layout) * bytes_per_sample(layout); }

// Relies on the layouts having alpha exactly when their channel count is even: grey with alpha is
// 2, RGBA is 4.
bool has_alpha(PixelLayout layout) {
  int channels = channel_count(layout);
  return channels == 2 || channels == 4;
}

// The enum's values are the EXIF numbers, where 5 to 8 include a quarter turn and 1 to 4 only
// mirror or turn by half.
bool swaps_axes(Orientation orientation) {
  return static_cast<int>(orientation) >= 5 && static_cast<int>(orientation) <= 8;
}

// Without an orientation the stored width stands. A stored 4000 x 3000 picture with orientation 6
// reports 3000 here and 4000 as its height.
std::uint32_t ImageHeader::oriented_width() const {
  return orientation && swaps_axes(*orientation) ? height : width;
}

std::uint32_t ImageHeader::oriented_height() const {
  return orientation && swaps_axes(*orientation) ? width : height;
}

// Uses the stored sides; turning the picture would swap them but leave the product unchanged.
Status check_decode_limit(const ImageHeader& header) {
  return detail::check_decode_limit(header.width, header.height, header.layout);
}

std::optional<ImageFormat> format_hint_of_path(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // The directory part is cut off first, so that the dot in "v1.2/readme" is not taken for an
  // extension.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file and not an extension, so ".png" gives no hint, nor does
  // "photo." with nothing after its dot. Of "a.tar.gz" only "gz" is looked up.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return format_from_extension(name.substr(dot + 1));
}

Result<base::OpenedForReading> open_image_file(const std::string& path) {
  Result<base::OpenedForReading> opened = base::open_for_reading(path);
  if (!opened) return std::move(opened).take_error();
  // The type is judged from the status that came with the open, not by asking about the path
  // again, which might name another file by then.
  const struct stat st = opened->status;
  if (S_ISDIR(st.st_mode)) return Error{base::os_error_text(EISDIR)};
  if (!S_ISREG(st.st_mode)) {
    return Error{"The path is not a regular file (a FIFO, device or socket is not read)"};
  }
  return opened;
}

namespace detail {

Status check_decode_limit(std::uint64_t width, std::uint64_t height, PixelLayout layout) {
  std::uint64_t bytes = 0;
  // The second product is computed only if the first one fitted. Unchecked, 2^32 x 2^32 pixels
  // would wrap to 0 bytes and pass the limit.
  bool overflow = __builtin_mul_overflow(width, height, &bytes) ||
                  __builtin_mul_overflow(bytes, std::uint64_t(bytes_per_pixel(layout)), &bytes);
  // A picture of exactly the limit still passes, and so does one with a zero side, which needs 0
  // bytes.
  if (overflow || bytes > kDecodeLimitBytes) return Error{decode_limit_text(width, height)};
  return ok_status();
}

std::string decode_limit_text(std::uint64_t width, std::uint64_t height) {
  return "Image is too large to decode: " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels need more than the limit of " +
         std::to_string(kDecodeLimitBytes) + " bytes";
}

Result<Image> allocate_image(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  // Has to come before the resize, so that sizes claimed by a damaged header are refused before
  // any memory is asked for.
  Status limit = check_decode_limit(width, height, layout);
  if (!limit) return std::move(limit).take_error();
  Image picture;
  picture.width = width;
  picture.height = height;
  picture.layout = layout;
  // Widening the first factor makes the whole product std::size_t; in 32 bits 65536 x 65536 would
  // wrap to 0 and leave the pixels without memory.
  picture.pixels.resize(std::size_t{width} * height * bytes_per_pixel(layout));
  return picture;
}

std::string decode_error(std::string_view format, std::string_view detail) {
  return std::string(format) + " image could not be decoded: " + std::string(detail);
}

}  // namespace detail
}  // namespace hmr::media::image
