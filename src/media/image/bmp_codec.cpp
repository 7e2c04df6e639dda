// Our own BMP decoder: core and info headers (V1 to V5), 1/4/8-bit palettes,
// 16/24/32-bit direct colour, bit fields with or without alpha, RLE4 and RLE8,
// bottom-up and top-down rows. Every size is checked before it is used.
#include <bit>
#include <cstring>

#include "media/image/codec_internal.h"

namespace hmr::media::image::detail {
namespace {

constexpr const char* kTruncated = "BMP image could not be decoded: unexpected end of file";

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

// Multi-byte fields are assembled byte by byte, least significant first, so the result depends on
// neither the machine's byte order nor the pointer's alignment.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  // Each byte is widened before the shift, since a plain p[3] << 24 would work on a signed int and
  // run into its sign bit.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// One colour channel of a 16- or 32-bit pixel: the mask's lowest set bit is at `shift`, and `bits`
// counts its set bits. Zero bits means the channel is absent and reads as 0.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  std::uint8_t extract(std::uint32_t value) const {
    if (bits == 0) return 0;
    std::uint32_t v = (value & mask) >> shift;
    // Wide channels keep their top eight bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    const std::uint32_t max = (1u << bits) - 1;
    // Narrow channels are scaled with rounding, so that the largest value reaches 255: with 5
    // bits, 31 gives (7905 + 15) / 31 = 255 and 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

Result<Channel> make_channel(std::uint32_t mask) {
  Channel channel;
  channel.mask = mask;
  // Has to come before the shift: countr_zero(0) is 32, and shifting a 32-bit value by that much
  // is undefined.
  if (mask == 0) return channel;
  channel.shift = std::countr_zero(mask);
  std::uint32_t shifted = mask >> channel.shift;
  channel.bits = std::popcount(shifted);
  // A run of ones from bit 0 plus one shares no bit with itself: 0b0111 & 0b1000 is 0, while
  // 0b0101 & 0b0110 is 0b0100 and is refused. A full 32-bit mask wraps to 0 and passes.
  if ((shifted & (shifted + 1)) != 0) {
    return Error{decode_error("BMP", "bit field mask is not contiguous")};
  }
  return channel;
}

// What the headers say, in host integers. Once read_info() has returned it, both sides are
// non-zero and the bit count and compression are a pair the decoders handle. palette_offset counts
// from the start of the file.
struct BmpInfo {
  std::uint32_t pixel_offset = 0;
  std::uint32_t header_size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colors_used = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool has_masks = false;
  std::uint64_t palette_offset = 0;
  int palette_entry_size = 4;
};

// Reads forward without seeking, so the input must stand at the file's first byte. The first 18
// bytes are the 14-byte file header and the size of the header that follows, which selects how the
// rest is laid out.
Result<BmpInfo> read_info(Input& input) {
  std::uint8_t file_header[18];
  Status read = input.read_exact(file_header, kTruncated);
  if (!read) return std::move(read).take_error();
  if (file_header[0] != 'B' || file_header[1] != 'M') {
    return Error{decode_error("BMP", "the file does not start with BM")};
  }
  BmpInfo info;
  info.pixel_offset = le32(file_header + 10);
  info.header_size = le32(file_header + 14);
  // The 12-byte core header has unsigned 16-bit sides and 3-byte palette entries. It has no
  // compression field, so that stays kRgb.
  if (info.header_size == 12) {
    std::uint8_t core[8];
    read = input.read_exact(core, kTruncated);
    if (!read) return std::move(read).take_error();
    info.width = le16(core);
    info.height = le16(core + 2);
    info.bit_count = le16(core + 6);
    info.palette_offset = 14 + 12;
    info.palette_entry_size = 3;
  } else if (info.header_size >= 40 && info.header_size <= 124) {
    std::uint8_t header[120] = {};
    // The size field is already consumed, hence the 4 bytes less: offsets into `header` are 4
    // below those in the full header. The upper limit of 124 makes this at most the buffer's 120
    // bytes.
    read = input.read_exact({header, info.header_size - 4}, kTruncated);
    if (!read) return std::move(read).take_error();
    const std::int32_t width = static_cast<std::int32_t>(le32(header));
    const std::int32_t height = static_cast<std::int32_t>(le32(header + 4));
    if (width <= 0) return Error{decode_error("BMP", "invalid width")};
    // INT32_MIN is refused because its negation below would overflow. Any other negative height
    // means rows stored top first.
    if (height == 0 || height == INT32_MIN) return Error{decode_error("BMP", "invalid height")};
    info.width = static_cast<std::uint32_t>(width);
    info.top_down = height < 0;
    info.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    info.bit_count = le16(header + 10);
    info.compression = le32(header + 12);
    info.colors_used = le32(header + 28);
    info.palette_offset = 14 + info.header_size;
    if (info.compression == kBitFields || info.compression == kAlphaBitFields) {
      info.has_masks = true;
      // Headers of 52 bytes or more hold the masks themselves, and from 56 on an alpha mask too. A
      // 64-byte header is the exception: its masks are read from behind it, as with the 40-byte
      // one.
      if (info.header_size >= 52 && info.header_size != 64) {
        for (int i = 0; i < 3; ++i) info.masks[i] = le32(header + 36 + 4 * i);
        if (info.header_size >= 56) info.masks[3] = le32(header + 48);
      } else {
        // A plain info header is followed by the masks.
        const int count = info.compression == kAlphaBitFields ? 4 : 3;
        std::uint8_t masks[16];
        read = input.read_exact({masks, std::size_t(count) * 4}, kTruncated);
        if (!read) return std::move(read).take_error();
        for (int i = 0; i < count; ++i) info.masks[i] = le32(masks + 4 * i);
        // The masks lie between header and palette, so the palette starts 12 or 16 bytes later.
        info.palette_offset += std::uint64_t(count) * 4;
      }
    }
  } else {
    return Error{decode_error("BMP", "unsupported header size " + std::to_string(info.header_size))};
  }
  if (info.width == 0 || info.height == 0) return Error{decode_error("BMP", "the image is empty")};
  switch (info.bit_count) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return Error{decode_error("BMP", "unsupported bit count " + std::to_string(info.bit_count))};
  }
  // Later code relies on these pairs: run-length data always comes with a palette of 256 or 16
  // entries, and masks only with 16- or 32-bit pixels.
  const bool compression_fits =
      info.compression == kRgb || (info.compression == kRle8 && info.bit_count == 8) ||
      (info.compression == kRle4 && info.bit_count == 4) ||
      ((info.compression == kBitFields || info.compression == kAlphaBitFields) &&
       (info.bit_count == 16 || info.bit_count == 32));
  if (!compression_fits) {
    return Error{decode_error("BMP", "unsupported compression " + std::to_string(info.compression))};
  }
  return info;
}

// Alpha is kept only when the file declares a mask for it; the fourth byte of a plain 32-bit pixel
// is dropped.
PixelLayout layout_of(const BmpInfo& info) {
  return info.has_masks && info.masks[3] != 0 ? PixelLayout::kRgba8 : PixelLayout::kRgb8;
}

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// The table always has 2^bit_count entries, however few the file stores, so an index of bit_count
// bits can't fall outside it and the pixel loops need no check.
Result<std::vector<Rgb>> read_palette(Input& input, const BmpInfo& info) {
  const std::uint32_t full = 1u << info.bit_count;
  // Zero stands for a full palette, and a larger count is cut to it: 300 colours at 4 bits read 16
  // entries.
  std::uint32_t count = info.colors_used == 0 ? full : std::min(info.colors_used, full);
  std::vector<Rgb> palette(full);  // missing entries stay black
  Status moved = input.seek(info.palette_offset);
  if (!moved) return std::move(moved).take_error();
  std::vector<std::uint8_t> raw(std::size_t{count} * info.palette_entry_size);
  Status read = input.read_exact(raw, kTruncated);
  if (!read) return std::move(read).take_error();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = raw.data() + std::size_t{i} * info.palette_entry_size;
    // Entries are stored blue, green, red; a fourth byte, where there is one, is skipped.
    palette[i] = Rgb{entry[2], entry[1], entry[0]};
  }
  return palette;
}

// Rows are stored bottom first unless top_down: with height 10, stored row 0 lands in picture row
// 9.
std::size_t target_row(const BmpInfo& info, std::uint32_t stored_row) {
  return info.top_down ? stored_row : info.height - 1 - stored_row;
}

Status decode_rows(Input& input, const BmpInfo& info, const std::vector<Rgb>& palette,
                   Image& picture) {
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4
  // = 12 bytes. The 64-bit arithmetic keeps width * bit_count from wrapping.
  const std::uint64_t stride = (std::uint64_t{info.width} * info.bit_count + 31) / 32 * 4;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
  const int out_channels = channel_count(picture.layout);
  Channel channels[4];
  if (info.bit_count == 16 || info.bit_count == 32) {
    std::uint32_t masks[4] = {info.masks[0], info.masks[1], info.masks[2], info.masks[3]};
    // Without masks in the file, 16-bit pixels are read as 5-5-5 and 32-bit ones as 8-8-8, so both
    // go through the same extraction as bit fields.
    if (!info.has_masks) {
      if (info.bit_count == 16) {
        masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
      } else {
        masks[0] = 0x00FF0000; masks[1] = 0x0000FF00; masks[2] = 0x000000FF;
      }
      masks[3] = 0;
    }
    for (int i = 0; i < 4; ++i) {
      Result<Channel> channel = make_channel(masks[i]);
      if (!channel) return std::move(channel).take_error();
      channels[i] = *channel;
    }
  }
  for (std::uint32_t y = 0; y < info.height; ++y) {
    Status read = input.read_exact(row, kTruncated);
    if (!read) return read;
    std::uint8_t* out = picture.pixels.data() +
                        target_row(info, y) * std::size_t{info.width} * out_channels;
    for (std::uint32_t x = 0; x < info.width; ++x, out += out_channels) {
      switch (info.bit_count) {
        case 1:
        case 4:
        case 8: {
          const std::uint64_t bit = std::uint64_t{x} * info.bit_count;
          const std::uint8_t byte = row[static_cast<std::size_t>(bit / 8)];
          // The leftmost pixel is in the high bits: at 4 bits, x = 1 starts at bit 4, so the shift
          // is 8 - 4 - 4 = 0 and the low half is taken.
          const int shift = 8 - info.bit_count - static_cast<int>(bit % 8);
          const std::uint32_t index = (byte >> shift) & ((1u << info.bit_count) - 1);
          const Rgb& color = palette[index];
          out[0] = color.r; out[1] = color.g; out[2] = color.b;
          break;
        }
        case 24: {
          const std::uint8_t* p = row.data() + std::size_t{x} * 3;
          out[0] = p[2]; out[1] = p[1]; out[2] = p[0];
          break;
        }
        default: {
          const std::uint8_t* p = row.data() + std::size_t{x} * (info.bit_count / 8);
          const std::uint32_t value = info.bit_count == 16 ? le16(p) : le32(p);
          out[0] = channels[0].extract(value);
          out[1] = channels[1].extract(value);
          out[2] = channels[2].extract(value);
          if (out_channels == 4) out[3] = channels[3].extract(value);
          break;
        }
      }
    }
  }
  return ok_status();
}

// Data comes in byte pairs: a non-zero first byte repeats the second that many times, a zero makes
// the second a command or a literal count. Ends at the end-of-bitmap command or once y passes the
// last row; running out of input before that is an error.
Status decode_rle(Input& input, const BmpInfo& info, const std::vector<Rgb>& palette,
                  Image& picture) {
  const bool four = info.compression == kRle4;
  std::uint32_t x = 0;
  std::uint32_t y = 0;  // stored row, bottom-up unless top-down
  // Pixels outside the picture are dropped but still advance x, so an overlong run never spills
  // into the next row. Three bytes a pixel is right here because run-length files carry no masks
  // and thus no alpha.
  auto put = [&](std::uint32_t index) {
    if (x < info.width && y < info.height) {
      std::uint8_t* out = picture.pixels.data() +
                          (target_row(info, y) * info.width + x) * 3;
      const Rgb& color = palette[index];
      out[0] = color.r; out[1] = color.g; out[2] = color.b;
    }
    ++x;
  };
  std::uint8_t pair[2];
  std::uint8_t literal[256];
  while (y < info.height) {
    Status read = input.read_exact(pair, kTruncated);
    if (!read) return read;
    if (pair[0] > 0) {
      for (int i = 0; i < pair[0] && x < info.width; ++i) {
        // In RLE4 the byte holds two colours that alternate, high half first: a count of 3 with
        // 0x1F gives 1, 15, 1.
        put(four ? (i % 2 == 0 ? pair[1] >> 4 : pair[1] & 0x0F) : pair[1]);
      }
      continue;
    }
    switch (pair[1]) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return ok_status();
      case 2: {  // delta
        std::uint8_t delta[2];
        read = input.read_exact(delta, kTruncated);
        if (!read) return read;
        x += delta[0];
        y += delta[1];
        break;
      }
      default: {  // absolute run, padded to a 16-bit boundary
        const std::size_t count = pair[1];
        std::size_t bytes = four ? (count + 1) / 2 : count;
        // Five RLE4 pixels take 3 bytes, padded to 4. The longest run, 255 RLE8 pixels, pads to
        // 256, exactly the size of `literal`.
        bytes += bytes % 2;
        read = input.read_exact({literal, bytes}, kTruncated);
        if (!read) return read;
        for (std::size_t i = 0; i < count; ++i) {
          put(four ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F) : literal[i]);
        }
        break;
      }
    }
  }
  return ok_status();
}

}  // namespace

// Stops after the headers, so the size and layout are known without reading palette or pixels, and
// match what decode_bmp() allocates.
Result<ImageHeader> read_bmp_header(Input& input) {
  Result<BmpInfo> info = read_info(input);
  if (!info) return std::move(info).take_error();
  ImageHeader header;
  header.format = ImageFormat::kBmp;
  header.width = info->width;
  header.height = info->height;
  header.layout = layout_of(*info);
  return header;
}

Result<Image> decode_bmp(Input& input) {
  Result<BmpInfo> parsed = read_info(input);
  if (!parsed) return std::move(parsed).take_error();
  const BmpInfo& info = *parsed;
  Result<Image> picture = allocate_image(info.width, info.height, layout_of(info));
  if (!picture) return picture;
  std::vector<Rgb> palette;
  if (info.bit_count <= 8) {
    Result<std::vector<Rgb>> read = read_palette(input, info);
    if (!read) return std::move(read).take_error();
    palette = std::move(read).value();
  }
  // Pixels start where the file header says, not where the palette ended, so any gap between them
  // is passed over.
  Status moved = input.seek(info.pixel_offset);
  if (!moved) return std::move(moved).take_error();
  Status decoded = info.compression == kRle8 || info.compression == kRle4
                       ? decode_rle(input, info, palette, *picture)
                       : decode_rows(input, info, palette, *picture);
  if (!decoded) return std::move(decoded).take_error();
  return picture;
}

}  // namespace hmr::media::image::detail
