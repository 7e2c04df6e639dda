// The walks that tell what a picture sent as stored asks of the browser
// engine (GIF blocks, PNG chunks, JPEG segments), on whole files, headers
// included: each walk runs on every input whatever its signature says, from
// memory and from a file, which must agree, and once more with a structure it
// skips put in front so that the rest is read across a block boundary, which
// must not change the load either. Where a library reads the same
// bytes, the walk is held to it as an upper bound, since the engine's own
// decoders stop where the libraries do:
// - every frame giflib reads lies within the GIF's canvas;
// - the walk counts at least the scans libjpeg reads (up to the bound).
#include <gif_lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "base/unique_fd.h"
#include "libjpeg_reference.h"
#include "media/image/engine_load.h"

namespace {

namespace image = hmr::media::image;
using Bytes = std::vector<std::uint8_t>;

// The largest JPEG libjpeg is asked to count the scans of: its coefficients
// for a larger one take it long to allocate and fill.
constexpr std::uint64_t kCountedPixels = 1024 * 1024;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "engine load: %s\n", what);
  std::abort();
}

bool same(const image::EngineLoad& a, const image::EngineLoad& b) {
  return a.canvas == b.canvas && a.frames == b.frames && a.scans == b.scans;
}

// The same bytes as a file, read through the descriptor.
std::optional<image::EngineLoad> from_file(std::span<const std::uint8_t> bytes,
                                           const image::ImageHeader& header) {
  hmr::base::UniqueFd fd(memfd_create("engine-load", MFD_CLOEXEC));
  if (!fd) return std::nullopt;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return std::nullopt;
    done += static_cast<std::size_t>(wrote);
  }
  image::ImageReader reader(std::move(fd), header.format);
  hmr::Result<image::EngineLoad> load = image::read_engine_load(reader, header);
  if (!load) fail("a read of the file failed");
  return *load;
}

// The bytes with a structure the walk skips inserted in front of the rest, so
// that the rest starts just before the walk's second block of 64 KiB: the
// same load, read across a block boundary. Empty where the bytes are too
// short to insert into.
Bytes with_filler(std::span<const std::uint8_t> bytes, image::ImageFormat format) {
  const std::size_t rest_at = 65536 - bytes.size() % 61;
  Bytes out;
  std::size_t head = 0;
  if (format == image::ImageFormat::kJpeg) {
    // An APP15 segment after SOI.
    head = 2;
    if (bytes.size() < head) return {};
    const std::size_t length = rest_at - head - 2;
    out.assign(bytes.begin(), bytes.begin() + head);
    out.insert(out.end(), {0xFF, 0xEF, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length)});
    out.resize(rest_at, 0);
  } else if (format == image::ImageFormat::kPng) {
    // An ancillary chunk after the signature.
    head = 8;
    if (bytes.size() < head) return {};
    const std::size_t length = rest_at - head - 12;
    out.assign(bytes.begin(), bytes.begin() + head);
    out.insert(out.end(), {0, static_cast<std::uint8_t>(length >> 16),
                           static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length), 'f', 'i', 'L', 'l'});
    out.resize(rest_at, 0);  // the data and a CRC
  } else {
    // A comment extension after the screen and its colour table.
    if (bytes.size() < 13) return {};
    head = 13 + ((bytes[10] & 0x80) ? (3u << ((bytes[10] & 0x07) + 1)) : 0);
    if (bytes.size() < head) return {};
    out.assign(bytes.begin(), bytes.begin() + head);
    out.insert(out.end(), {0x21, 0xFE});
    while (out.size() + 1 < rest_at) {
      const std::size_t block = std::min<std::size_t>(255, rest_at - out.size() - 1);
      out.push_back(static_cast<std::uint8_t>(block));
      out.resize(out.size() + block, 'x');
    }
    out.push_back(0x00);
  }
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end());
  return out;
}

struct GifBytes {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int read_gif(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifBytes*>(gif->UserData);
  const std::size_t take =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                            source->bytes.size() - source->at);
  std::copy_n(source->bytes.data() + source->at, take, out);
  source->at += take;
  return static_cast<int>(take);
}

// Every image descriptor giflib reads, frame by frame, must lie in the canvas.
void hold_to_giflib(std::span<const std::uint8_t> bytes, const image::EngineLoad& load) {
  GifBytes source{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read_gif, &error);
  if (gif == nullptr) return;
  if (static_cast<std::uint32_t>(std::max(gif->SWidth, 0)) > load.canvas.width ||
      static_cast<std::uint32_t>(std::max(gif->SHeight, 0)) > load.canvas.height) {
    fail("a GIF's screen is larger than its canvas");
  }
  // Each turn consumes at least one byte of the input.
  for (bool going = true; going;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) break;
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) break;
      const GifImageDesc& frame = gif->Image;
      if (std::uint64_t(frame.Left) + std::uint64_t(frame.Width) > load.canvas.width ||
          std::uint64_t(frame.Top) + std::uint64_t(frame.Height) > load.canvas.height) {
        fail("a frame giflib reads lies outside the GIF's canvas");
      }
      int code_size = 0;
      GifByteType* block = nullptr;
      going = DGifGetCode(gif, &code_size, &block) != GIF_ERROR;
      while (going && block != nullptr) going = DGifGetCodeNext(gif, &block) != GIF_ERROR;
    } else if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      going = DGifGetExtension(gif, &code, &block) != GIF_ERROR;
      while (going && block != nullptr) going = DGifGetExtensionNext(gif, &block) != GIF_ERROR;
    } else {
      going = false;
    }
  }
  DGifCloseFile(gif, &error);
}

void hold_to_libjpeg(std::span<const std::uint8_t> bytes, const image::ImageHeader& header,
                     const image::EngineLoad& load) {
  if (std::uint64_t{header.width} * header.height > kCountedPixels) return;
  const int bound = image::kMaxJpegScans + 1;
  const std::optional<int> scans = image::testing::libjpeg_scan_count(bytes, bound);
  if (scans && load.scans < static_cast<std::uint64_t>(std::min(*scans, bound))) {
    fail("libjpeg reads more scans than the walk counts");
  }
}

void exercise(std::span<const std::uint8_t> bytes, image::ImageFormat format) {
  // The header as read, or any size where it cannot be: the walks never rely on it.
  hmr::Result<image::ImageHeader> read = image::read_image_header(bytes, format);
  image::ImageHeader header;
  header.format = format;
  if (read) {
    header = *read;
  } else if (bytes.size() >= 2) {
    header.width = bytes[0];
    header.height = bytes[1];
  }
  hmr::Result<image::EngineLoad> load = image::read_engine_load(bytes, header);
  if (!load) fail("a read from memory failed");
  if (load->canvas.width < header.width || load->canvas.height < header.height) {
    fail("the canvas is smaller than the header");
  }
  if (load->frames == 0 || (format != image::ImageFormat::kPng && load->frames != 1)) {
    fail("frames out of range");
  }
  if (load->scans > static_cast<std::uint64_t>(image::kMaxJpegScans) + 1 ||
      (format != image::ImageFormat::kJpeg && load->scans != 0)) {
    fail("scans out of range");
  }
  const std::optional<image::EngineLoad> file = from_file(bytes, header);
  if (file && !same(*file, *load)) fail("the file and its bytes give different loads");
  const Bytes filled = with_filler(bytes, format);
  if (!filled.empty()) {
    hmr::Result<image::EngineLoad> across = image::read_engine_load(filled, header);
    if (!across || !same(*across, *load)) fail("a skipped structure changes the load");
  }
  if (!read) return;
  if (format == image::ImageFormat::kGif) hold_to_giflib(bytes, *load);
  if (format == image::ImageFormat::kJpeg) hold_to_libjpeg(bytes, header, *load);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (image::ImageFormat format :
       {image::ImageFormat::kGif, image::ImageFormat::kPng, image::ImageFormat::kJpeg}) {
    exercise(bytes, format);
  }
  return 0;
}
