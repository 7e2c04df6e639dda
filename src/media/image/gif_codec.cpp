// GIF through giflib: the logical screen's size, and the first frame drawn
// onto a transparent canvas of that size (so every GIF decodes to RGBA).
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/image/codec_internal.h"

namespace hmr::media::image::detail {
namespace {

// Closes the giflib handle on every way out, early error returns included. The close status is
// dropped, as the decoder has what it needs by then.
struct GifClose {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifClose>;

// giflib accepts only a byte count, so a failed read returns 0 just like the end of the data, and
// the error text that follows is giflib's own.
int read_callback(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<Input*>(gif->UserData);
  if (length <= 0) return 0;
  Result<std::size_t> got = input->read({out, static_cast<std::size_t>(length)});
  return got ? static_cast<int>(*got) : 0;
}

Error gif_error(int code) {
  // GifErrorString returns null for a code it does not know.
  const char* text = GifErrorString(code);
  return Error{decode_error("GIF", text ? text : "unknown error")};
}

// giflib accepts a logical screen of no pixels, which every later step
// would have to treat as a picture.
Result<GifHandle> open_gif(Input& input) {
  int error = 0;
  GifHandle gif(DGifOpen(&input, read_callback, &error));
  if (!gif) return gif_error(error);
  if (gif->SWidth <= 0 || gif->SHeight <= 0) {
    return Error{decode_error("GIF", "the image is empty")};
  }
  return gif;
}

// Decodes the current frame onto `canvas`, clipped to it. Rows are decoded
// only as far as a row still lands on the canvas: the rest of the frame's
// data is not read.
Status draw_frame(GifFileType* gif, Image& canvas, const ColorMapObject* colors, int transparent) {
  const GifImageDesc& frame = gif->Image;
  const std::int64_t left = frame.Left;
  const std::int64_t top = frame.Top;
  const int frame_width = frame.Width;
  const int frame_height = frame.Height;
  if (frame_width <= 0 || frame_height <= 0) return ok_status();
  // The columns of the frame that land on the canvas.
  const std::int64_t first_col = std::max<std::int64_t>(0, -left);
  const std::int64_t end_col = std::min<std::int64_t>(frame_width, std::int64_t{canvas.width} - left);
  // Interlaced frames store rows in four passes; the last row needed may
  // come in the last pass.
  static constexpr int kPassStart[] = {0, 4, 2, 1};
  static constexpr int kPassStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  const std::int64_t visible_rows = std::min<std::int64_t>(frame_height, std::int64_t{canvas.height} - top);
  if (visible_rows <= 0 || end_col <= first_col) return ok_status();
  int last_pass = 0;
  if (frame.Interlace) {
    for (int pass = 0; pass < passes; ++pass) {
      if (kPassStart[pass] < visible_rows) last_pass = pass;
    }
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame_width));
  for (int pass = 0; pass <= last_pass; ++pass) {
    const int start = frame.Interlace ? kPassStart[pass] : 0;
    const int step = frame.Interlace ? kPassStep[pass] : 1;
    // Within the last pass needed, stop after its last visible row.
    const std::int64_t end_row = pass == last_pass ? visible_rows : frame_height;
    for (std::int64_t row = start; row < end_row; row += step) {
      if (DGifGetLine(gif, line.data(), frame_width) == GIF_ERROR) return gif_error(gif->Error);
      const std::int64_t y = top + row;
      if (y < 0 || y >= canvas.height) continue;
      std::uint8_t* out = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width * 4;
      for (std::int64_t col = first_col; col < end_col; ++col) {
        const int index = line[static_cast<std::size_t>(col)];
        if (index == transparent || index >= colors->ColorCount) continue;
        std::uint8_t* pixel = out + static_cast<std::size_t>(left + col) * 4;
        pixel[0] = colors->Colors[index].Red;
        pixel[1] = colors->Colors[index].Green;
        pixel[2] = colors->Colors[index].Blue;
        pixel[3] = 255;
      }
    }
  }
  return ok_status();
}

}  // namespace

Result<ImageHeader> read_gif_header(Input& input) {
  Result<GifHandle> gif = open_gif(input);
  if (!gif) return std::move(gif).take_error();
  ImageHeader header;
  header.format = ImageFormat::kGif;
  header.width = static_cast<std::uint32_t>((*gif)->SWidth);
  header.height = static_cast<std::uint32_t>((*gif)->SHeight);
  header.layout = PixelLayout::kRgba8;  // the first frame on a transparent canvas
  return header;
}

Result<Image> decode_gif(Input& input) {
  Result<GifHandle> opened = open_gif(input);
  if (!opened) return std::move(opened).take_error();
  GifFileType* gif = opened->get();
  const std::uint32_t width = static_cast<std::uint32_t>(gif->SWidth);
  const std::uint32_t height = static_cast<std::uint32_t>(gif->SHeight);
  Status limit = check_decode_limit(width, height, PixelLayout::kRgba8);
  if (!limit) return std::move(limit).take_error();

  int transparent = -1;
  while (true) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return gif_error(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return Error{decode_error("GIF", "the file holds no image")};
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return gif_error(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        transparent = (block[1] & 0x01) ? block[4] : -1;
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return gif_error(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return gif_error(gif->Error);
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (colors == nullptr || colors->Colors == nullptr) {
      return Error{decode_error("GIF", "the image has no colour table")};
    }
    // The frame's own size decides the work (every row is decoded whole), so
    // it is judged as a picture of its own, not only by the screen it sits on.
    Status frame_limit = check_decode_limit(static_cast<std::uint64_t>(frame.Width),
                                            static_cast<std::uint64_t>(frame.Height),
                                            PixelLayout::kRgba8);
    if (!frame_limit) return std::move(frame_limit).take_error();
    Result<Image> canvas = allocate_image(width, height, PixelLayout::kRgba8);
    if (!canvas) return canvas;
    Status drawn = draw_frame(gif, *canvas, colors, transparent);
    if (!drawn) return std::move(drawn).take_error();
    return canvas;
  }
}

}  // namespace hmr::media::image::detail
