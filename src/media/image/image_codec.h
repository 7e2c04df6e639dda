// The image codec module: every image the back end reads or writes goes
// through here. PNG, JPEG, GIF (first frame), TIFF and BMP are decoded; the
// signatures of a few further formats are recognised only to refuse them.
//
// - The format comes from the first 16 bytes; only when no signature matches
//   does the file name's extension decide.
// - Header reads give width, height and EXIF orientation without allocating
//   pixel memory.
// - Decoding is refused before any pixel allocation when the picture would
//   need more than kDecodeLimitBytes.
// - FIFOs, devices and sockets are refused without blocking.
//
// Every failure comes back as one text (the OS text "... (os error N)" or the
// codec's own). No C library may end the process on a bad file. Functions
// keep no state and may run on many threads at once; an Image or reader
// belongs to the thread that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_open.h"
#include "base/result.h"
#include "base/unique_fd.h"

namespace hmr::media::image {

// ---- Formats ------------------------------------------------------------

enum class ImageFormat : std::uint8_t {
  kPng, kJpeg, kGif, kTiff, kBmp,  // decodable
  kWebP, kDds, kIco, kHdr, kAvif, kOpenExr, kQoi, kPnm, kFarbfeld,  // recognised, refused
};

// "PNG", "JPEG", "GIF", "TIFF", "BMP" for the decodable five (the names
// files_info reports); a descriptive name for the others.
std::string_view format_name(ImageFormat format);
bool is_decodable(ImageFormat format);

// The format whose signature `head` begins with (only the first 16 bytes are
// looked at), or nullopt.
std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> head);

// The format an extension names (compared after ASCII lower-casing, without
// the dot): png/apng, jpg/jpeg/jfif, gif, tif/tiff, bmp, and the extensions
// of the refused formats. "jpe" and "dib" name none.
std::optional<ImageFormat> format_from_extension(std::string_view extension);

// ---- Pictures -----------------------------------------------------------

// Allocation limit for the pixels of one decoded image (512 MiB).
inline constexpr std::uint64_t kDecodeLimitBytes = 536870912;

// The most scans a JPEG may have, for the decoder and for a picture sent as
// stored alike. Each scan of a progressive or multi-scan file passes over the
// whole coefficient set again (and a browser engine runs each one on the
// page's thread). libjpeg's standard progressive scripts write 6 scans for
// gray, 10 for colour and 18 for CMYK; 100 leaves room for odd writers and is
// still cheap on a large picture.
inline constexpr int kMaxJpegScans = 100;

// The ten pixel layouts; a decoded picture keeps the depth of its file.
enum class PixelLayout : std::uint8_t {
  kL8, kLa8, kRgb8, kRgba8,
  kL16, kLa16, kRgb16, kRgba16,
  kRgb32F, kRgba32F,
};

int channel_count(PixelLayout layout);
int bytes_per_sample(PixelLayout layout);  // 1, 2 or 4
int bytes_per_pixel(PixelLayout layout);
bool has_alpha(PixelLayout layout);

// A decoded picture: rows top to bottom, pixels packed without padding,
// 16-bit and float samples in native byte order, alpha not premultiplied.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::kRgb8;
  std::vector<std::uint8_t> pixels;
};

// The EXIF orientation values 1 to 8.
enum class Orientation : std::uint8_t {
  kNormal = 1,
  kFlipHorizontal = 2,
  kRotate180 = 3,
  kFlipVertical = 4,
  kRotate90FlipHorizontal = 5,  // transpose
  kRotate90 = 6,                // clockwise
  kRotate270FlipHorizontal = 7, // transverse
  kRotate270 = 8,               // clockwise
};

// True for the four orientations that swap width and height (5 to 8).
bool swaps_axes(Orientation orientation);

// Width, height and orientation from the header alone.
struct ImageHeader {
  ImageFormat format = ImageFormat::kPng;
  std::uint32_t width = 0;   // as stored
  std::uint32_t height = 0;  // as stored
  // The layout the decoder allocates the pixels in; the decode limit is
  // judged by it.
  PixelLayout layout = PixelLayout::kRgb8;
  std::optional<Orientation> orientation;  // nullopt: none stored, or unreadable
  // A PNG with an animation control chunk (APNG), whose frames a single
  // decoded picture would drop. (A GIF's format says as much.)
  bool animated = false;
  std::uint32_t oriented_width() const;
  std::uint32_t oriented_height() const;
};

// Fails with the decoders' limit text when decoding the picture `header`
// describes would need more than kDecodeLimitBytes; a decode of that file
// fails the same way, before allocating.
Status check_decode_limit(const ImageHeader& header);

// The text for a file of no bytes, whatever its name or format.
inline constexpr const char* kEmptyFileText = "The file is empty";

// ---- Reading ------------------------------------------------------------

// A file opened as an image. Owns the descriptor (closed on destruction).
// Move-only; use from one thread at a time.
class ImageReader {
 public:
  // From the signature, else from the extension hint, else nullopt.
  std::optional<ImageFormat> format() const { return format_; }

  // Dimensions and orientation from the header; no pixel memory. Read once:
  // whoever the reader is handed to (a thumbnail, the judgment of a whole
  // picture) gets the header already read.
  Result<ImageHeader> read_header();

  // The whole picture as stored (not oriented), under kDecodeLimitBytes.
  Result<Image> decode();

  // Takes ownership of `fd`; reached through open_image_reader.
  ImageReader(base::UniqueFd fd, std::optional<ImageFormat> format);
  int fd() const { return fd_.get(); }
  // Hands the open file on (to be sent as it is, once its header was judged).
  base::UniqueFd release_fd() && { return std::move(fd_); }

 private:
  base::UniqueFd fd_;
  std::optional<ImageFormat> format_;
  std::optional<ImageHeader> header_;
};

// Opens `path` for reading (refusing FIFOs, devices and sockets without
// blocking), reads at most 16 bytes to find the format and decodes nothing.
// Errors: the OS text ("Is a directory (os error 21)" for a folder, "Invalid
// argument (os error 22)" for a path holding a NUL byte).
Result<ImageReader> open_image_reader(const std::string& path);

// The two halves of open_image_reader, for a file opened in one process and
// read in another: the opening with its checks and errors, reading nothing...
Result<base::OpenedForReading> open_image_file(const std::string& path);
// ...and the format from the first 16 bytes, else from `hint`.
Result<ImageReader> image_reader_from_fd(base::UniqueFd fd, std::optional<ImageFormat> hint);
// The format the extension of a path's last component names, the hint
// open_image_reader falls back on.
std::optional<ImageFormat> format_hint_of_path(std::string_view path);

// Decodes `path` and turns it upright by its EXIF orientation (an unreadable
// orientation leaves it as stored).
Result<Image> load_oriented_image(const std::string& path);
Result<Image> load_oriented_image(ImageReader reader);

// Bytes held in memory (cover pictures, the clipboard). `format` nullopt
// means: by the signature alone (no signature is an error).
Result<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes,
                                      std::optional<ImageFormat> format);
Result<Image> decode_image(std::span<const std::uint8_t> bytes,
                           std::optional<ImageFormat> format);

// ---- Transforming -------------------------------------------------------

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The size a picture of width x height gets in a square box of `box` pixels:
// unchanged when both sides fit, else scaled by min(box/w, box/h), each side
// rounded half away from zero and at least 1.
Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t box);

// The picture turned by an EXIF orientation.
Image apply_orientation(Image picture, Orientation orientation);

// Area averaging to `target` (each side at most the source's); the layout is
// kept. Partly covered source pixels count with their covered fraction.
Image downscale(const Image& picture, Size target);

// Conversions with gray repeated into three channels and deeper samples
// scaled to 8 bits; to_rgb8 drops alpha, to_rgba8 adds an opaque one.
Image to_rgb8(const Image& picture);
Image to_rgba8(const Image& picture);

// ---- Encoding -----------------------------------------------------------

// Baseline JPEG of an 8-bit RGB picture (other layouts are converted first),
// standard tables scaled for `quality`, no EXIF or ICC block. Colour is stored
// at half resolution each way (4:2:0), or at full resolution when asked.
enum class ChromaSampling : std::uint8_t { kHalved, kFull };
Result<std::vector<std::uint8_t>> encode_jpeg(const Image& picture, int quality,
                                              ChromaSampling chroma = ChromaSampling::kHalved);

// PNG of any 8- or 16-bit layout, keeping its depth and channels; float
// layouts are written as 8-bit RGBA.
Result<std::vector<std::uint8_t>> encode_png(const Image& picture);

inline constexpr std::string_view kJpegMime = "image/jpeg";
inline constexpr std::string_view kPngMime = "image/png";

struct EncodedImage {
  std::vector<std::uint8_t> bytes;
  std::string_view mime;  // kJpegMime or kPngMime
};

// Fits `picture` into a `box` square (never enlarging) and encodes it:
// without alpha as JPEG quality 85, with alpha as PNG.
Result<EncodedImage> encode_thumbnail(Image picture, std::uint32_t box);

// The thumbnail of an image file: the size, format and errors of
// encode_thumbnail(load_oriented_image(path)), but faster. JPEGs are decoded
// at the smallest DCT scale (M/8) that still covers the target (at 1/8 from
// the DC coefficients alone), so pixel values may differ slightly;
// orientation is applied after shrinking.
Result<EncodedImage> make_file_thumbnail(const std::string& path, std::uint32_t box);
Result<EncodedImage> make_file_thumbnail(ImageReader reader, std::uint32_t box);

// A reduced whole picture for the viewer: the size, orientation and errors of
// make_file_thumbnail for a box of any size, encoded to pass for the engine's
// own scaling of the whole picture: without alpha as JPEG quality
// kReducedJpegQuality with full-resolution colour, with alpha as PNG. A JPEG
// is decoded at 1/1, 1/2, 1/4 or 1/8 and averaged down as its rows arrive,
// so that only the result is held.
inline constexpr int kReducedJpegQuality = 95;
Result<EncodedImage> make_file_reduced(const std::string& path, std::uint32_t box);
Result<EncodedImage> make_file_reduced(ImageReader reader, std::uint32_t box);
// The same, asking `ask` once, before any pixel is decoded, for the most bytes
// it holds at once: decoding, shrinking and encoding, the result included
// (for a JPEG from its header's scale, sampling and scans; for another format,
// decoded whole, the picture's bytes). An error from `ask` ends it with that
// text.
using MemoryAsk = std::function<Status(std::uint64_t bytes)>;
Result<EncodedImage> make_file_reduced(ImageReader reader, std::uint32_t box,
                                       const MemoryAsk& ask);

// The thumbnail of an image held in memory (an MP3 cover): format from the
// signature alone, EXIF orientation not applied.
Result<EncodedImage> make_bytes_thumbnail(std::span<const std::uint8_t> bytes,
                                          std::uint32_t box);

// A TIFF (or any image file) for the page as PNG: oriented, 8 or 16 bits and
// channels kept, float samples as 8-bit RGBA.
Result<std::vector<std::uint8_t>> load_as_png(const std::string& path);
Result<std::vector<std::uint8_t>> load_as_png(ImageReader reader);

}  // namespace hmr::media::image
