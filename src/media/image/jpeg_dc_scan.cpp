#include "media/image/jpeg_dc_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>

#include "media/image/codec_internal.h"

namespace hmr::media::image::detail {
namespace {

// The most blocks one MCU may hold; libjpeg refuses frames with more.
constexpr unsigned kMaxBlocksInMcu = 10;

// Zero bytes after the unstuffed data. One MCU reads at most
// 10 blocks x 64 symbols x 31 bits (about 2.5 KiB) before its end is checked,
// so a cursor running past the data never leaves the buffer.
constexpr std::size_t kPadding = 4096;

// ---- Huffman decoding -------------------------------------------------------

class HuffmanDecoder {
 public:
  static constexpr unsigned kFastBits = 10;

  struct Decoded {
    unsigned symbol;
    unsigned length;  // 0: no code matches
  };

  // False for a table libjpeg would refuse as well (too many codes, or a
  // length overfull). The code space is checked before a length's codes
  // enter the fast table: the file's counts are what size the fill.
  bool build(const HuffmanSpec& spec) {
    unsigned total = 0;
    for (unsigned length = 1; length <= 16; ++length) total += spec.counts[length];
    if (total > 256) return false;
    symbols_ = spec.symbols;
    std::int32_t code = 0;
    std::int32_t index = 0;
    for (unsigned length = 1; length <= 16; ++length) {
      // libjpeg's rule: the codes of each length leave the all-ones code free.
      if (code + spec.counts[length] >= (std::int32_t{1} << length)) return false;
      value_offset_[length] = index - code;
      for (unsigned n = 0; n < spec.counts[length]; ++n, ++index, ++code) {
        if (length > kFastBits) continue;
        const unsigned shift = kFastBits - length;
        const auto entry = static_cast<std::uint16_t>((length << 8) | symbols_[index]);
        std::fill_n(fast_.begin() + (code << shift), 1u << shift, entry);
      }
      max_code_[length] = spec.counts[length] ? code - 1 : -1;
      code <<= 1;
    }
    return true;
  }

  // The code at the top of `bits` (at least 16 of them valid).
  Decoded decode(std::uint64_t bits) const {
    const std::uint16_t entry = fast_[bits >> (64 - kFastBits)];
    if (entry != 0) return {entry & 0xFFu, static_cast<unsigned>(entry >> 8)};
    for (unsigned length = kFastBits + 1; length <= 16; ++length) {
      const auto code = static_cast<std::int32_t>(bits >> (64 - length));
      if (code <= max_code_[length]) {
        return {symbols_[static_cast<std::uint8_t>(value_offset_[length] + code)], length};
      }
    }
    return {0, 0};
  }

 private:
  std::array<std::uint16_t, 1u << kFastBits> fast_{};  // length << 8 | symbol; 0: longer
  std::array<std::int32_t, 17> max_code_{};            // last code of each length, -1: none
  std::array<std::int32_t, 17> value_offset_{};
  std::array<std::uint8_t, 256> symbols_{};
};

// Steps over AC coefficients several at a time. An entry, looked up by the
// next kBits bits, covers the whole symbols (code plus extra bits) that fit
// in them: how many bits they take, how many coefficient positions they
// advance, and whether the last one ends the block. Entries are 16 bits so
// that the tables of a colour scan stay in the first-level cache.
class AcSkipTable {
 public:
  static constexpr unsigned kBits = 12;

  struct Group {
    unsigned length;   // bits taken; 0 when no whole symbol fits
    unsigned reach;    // positions passed, plus one when the block ends
    bool ends_block;
  };

  void build(const HuffmanDecoder& ac) {
    for (std::uint32_t bits = 0; bits < (1u << kBits); ++bits) {
      unsigned used = 0;
      unsigned advance = 0;
      bool ends_block = false;
      while (used < kBits) {
        const std::uint64_t rest = std::uint64_t{bits} << (64 - kBits + used);
        const HuffmanDecoder::Decoded symbol = ac.decode(rest);
        const unsigned left = kBits - used;
        if (symbol.length == 0 || symbol.length > left) break;
        const unsigned run = symbol.symbol >> 4;
        const unsigned size = symbol.symbol & 15;
        if (size == 0 && run != 15) {  // end of block
          used += symbol.length;
          ends_block = true;
          break;
        }
        const unsigned step = size == 0 ? 16 : run + 1;
        if (symbol.length + size > left || advance + step > 63) break;
        used += symbol.length + size;
        advance += step;
      }
      const unsigned reach = advance + (ends_block ? 1 : 0);
      groups_[bits] = static_cast<std::uint16_t>(used | reach << 4 | (ends_block ? 1u << 11 : 0));
    }
  }

  Group lookup(std::uint64_t bits) const {
    const std::uint16_t entry = groups_[bits >> (64 - kBits)];
    return {entry & 15u, (entry >> 4) & 127u, (entry >> 11) != 0};
  }

 private:
  std::array<std::uint16_t, 1u << kBits> groups_{};
};

// ---- Entropy data ---------------------------------------------------------

// The scan's bytes with stuffing removed, cut at each restart marker.
struct Segments {
  std::vector<std::size_t> starts{0};  // byte offsets of each interval
  std::vector<unsigned> markers{0};    // RSTn number that opened each (first: unused)
  std::size_t size = 0;                // clean bytes, before the padding
};

// Unstuffs `data` in place: "FF 00" becomes FF, fill bytes before a marker are
// dropped, RSTn starts a new segment, any other marker ends the scan.
Segments unstuff(std::vector<std::uint8_t>& data) {
  Segments segments;
  std::uint8_t* bytes = data.data();
  const std::size_t n = data.size();
  std::size_t read = 0;
  std::size_t write = 0;
  while (read < n) {
    const void* found = std::memchr(bytes + read, 0xFF, n - read);
    const std::size_t run =
        found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - (bytes + read))
              : n - read;
    if (write != read) std::memmove(bytes + write, bytes + read, run);
    write += run;
    read += run;
    if (!found) break;
    std::size_t next = read + 1;
    while (next < n && bytes[next] == 0xFF) ++next;
    if (next >= n) break;
    const std::uint8_t marker = bytes[next];
    read = next + 1;
    if (marker == 0x00) {
      bytes[write++] = 0xFF;
    } else if (marker >= 0xD0 && marker <= 0xD7) {
      segments.starts.push_back(write);
      segments.markers.push_back(marker - 0xD0u);
    } else {
      break;
    }
  }
  segments.size = write;
  data.resize(write);
  data.resize(write + kPadding, 0);
  return segments;
}

// Reads the unstuffed data most significant bit first through a 64-bit
// buffer. A refill tops the buffer up to at least 56 bits without a branch:
// it may load bits already held, which lands them where they already are.
class BitCursor {
 public:
  explicit BitCursor(const std::uint8_t* data) : base_(data), next_(data) {}

  void refill() {
    std::uint64_t word;
    std::memcpy(&word, next_, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    bits_ |= word >> count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  // The buffered bits, left-aligned; `count` of them are valid.
  std::uint64_t peek() const { return bits_; }
  void skip(unsigned bits) {
    bits_ <<= bits;
    count_ -= bits;
  }
  std::uint64_t position() const {
    return static_cast<std::uint64_t>(next_ - base_) * 8 - count_;
  }
  void move_to_byte(std::size_t offset) {
    next_ = base_ + offset;
    bits_ = 0;
    count_ = 0;
  }

 private:
  const std::uint8_t* base_;
  const std::uint8_t* next_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

// The signed value of `size` extra bits (JPEG's EXTEND).
inline int extend(std::uint64_t bits, unsigned size) {
  const int value = static_cast<int>(bits);
  return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

struct ComponentTables {
  const HuffmanDecoder* dc;
  const HuffmanDecoder* ac;
  const AcSkipTable* skip;
};

// Reads one block: returns false on a code that matches nothing or a DC sum
// that leaves int (libjpeg refuses that too). The DC difference is added to
// `dc`.
inline bool read_block(BitCursor& cursor, const ComponentTables& tables, int& dc) {
  cursor.refill();
  std::uint64_t bits = cursor.peek();
  const HuffmanDecoder::Decoded head = tables.dc->decode(bits);
  if (head.length == 0) return false;
  const unsigned size = head.symbol;
  if (size != 0) {
    const int difference = extend((bits << head.length) >> (64 - size), size);
    if (__builtin_add_overflow(dc, difference, &dc)) return false;
  }
  cursor.skip(head.length + size);

  unsigned k = 1;  // the next coefficient position
  for (;;) {
    cursor.refill();
    // Four groups of at most 12 bits fit in what one refill leaves.
    static_assert(4 * AcSkipTable::kBits <= 56);
    bool whole_groups = true;
    for (int i = 0; i < 4; ++i) {
      const AcSkipTable::Group group = tables.skip->lookup(cursor.peek());
      if (group.length == 0 || k + group.reach > 64) {
        whole_groups = false;
        break;
      }
      cursor.skip(group.length);
      k += group.reach;
      if (group.ends_block || k >= 64) return true;
    }
    if (whole_groups) continue;
    // One symbol alone: a long code, or a group that would pass the block's end.
    cursor.refill();
    bits = cursor.peek();
    const HuffmanDecoder::Decoded symbol = tables.ac->decode(bits);
    if (symbol.length == 0) return false;
    const unsigned run = symbol.symbol >> 4;
    const unsigned ac_size = symbol.symbol & 15;
    cursor.skip(symbol.length + ac_size);
    if (ac_size != 0) {
      k += run + 1;
    } else if (run == 15) {
      k += 16;
    } else {
      return true;
    }
    if (k >= 64) return true;
  }
}

// libjpeg's 1x1 inverse DCT: coefficient and multiplier in 16 bits as libjpeg
// stores them, the product over 8, centred, through the same wrapping range
// limit.
inline std::uint8_t dc_sample(int dc, unsigned quant) {
  const int value = (static_cast<std::int16_t>(dc) * static_cast<std::int16_t>(quant) + 4) >> 3;
  const int wrapped = ((value & 1023) ^ 512) - 512;
  return static_cast<std::uint8_t>(std::clamp(wrapped + 128, 0, 255));
}

struct Plane {
  std::uint32_t width = 0;  // in blocks
  std::uint32_t height = 0;
  std::vector<std::uint8_t> samples;
};

// A component plane brought to the output size: factor-2 axes by the
// triangle filter (3/4 nearer sample, 1/4 farther), edges repeated.
std::vector<std::uint8_t> to_output_size(const Plane& plane, unsigned ratio_h, unsigned ratio_v,
                                         std::uint32_t out_w, std::uint32_t out_h) {
  std::vector<std::uint8_t> out(std::size_t{out_w} * out_h);
  const std::uint32_t valid_w = std::min(plane.width, (out_w + ratio_h - 1) / ratio_h);
  const std::uint32_t valid_h = std::min(plane.height, (out_h + ratio_v - 1) / ratio_v);
  std::vector<int> column_sums(valid_w);
  for (std::uint32_t y = 0; y < out_h; ++y) {
    const std::uint32_t row = y / ratio_v;
    const std::uint8_t* near = plane.samples.data() + std::size_t{row} * plane.width;
    if (ratio_v == 1) {
      for (std::uint32_t x = 0; x < valid_w; ++x) column_sums[x] = near[x] * 4;
    } else {
      const std::uint32_t other = (y & 1) ? std::min(row + 1, valid_h - 1) : (row ? row - 1 : 0);
      const std::uint8_t* far = plane.samples.data() + std::size_t{other} * plane.width;
      for (std::uint32_t x = 0; x < valid_w; ++x) column_sums[x] = near[x] * 3 + far[x];
    }
    std::uint8_t* target = out.data() + std::size_t{y} * out_w;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const std::uint32_t column = x / ratio_h;
      int sum;
      if (ratio_h == 1) {
        sum = column_sums[column] * 4;
      } else {
        const std::uint32_t other =
            (x & 1) ? std::min(column + 1, valid_w - 1) : (column ? column - 1 : 0);
        sum = column_sums[column] * 3 + column_sums[other];
      }
      target[x] = static_cast<std::uint8_t>((sum + 8) >> 4);
    }
  }
  return out;
}

// libjpeg's YCbCr to RGB conversion, table for table.
struct YccTables {
  std::array<int, 256> cr_r, cb_b, cr_g, cb_g;
  YccTables() {
    constexpr int kScaleBits = 16;
    constexpr std::int64_t kHalf = std::int64_t{1} << (kScaleBits - 1);
    auto fix = [](double x) { return static_cast<std::int64_t>(x * (1 << kScaleBits) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const std::int64_t x = i - 128;
      cr_r[i] = static_cast<int>((fix(1.40200) * x + kHalf) >> kScaleBits);
      cb_b[i] = static_cast<int>((fix(1.77200) * x + kHalf) >> kScaleBits);
      cr_g[i] = static_cast<int>(-fix(0.71414) * x);
      cb_g[i] = static_cast<int>(-fix(0.34414) * x + kHalf);
    }
  }
};

inline std::uint8_t clamp_sample(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

bool frame_supported(const DcScanFrame& frame) {
  const std::size_t n = frame.components.size();
  if ((n != 1 && n != 3) || frame.width == 0 || frame.height == 0) return false;
  // libjpeg's limit, which also keeps the block counts below from wrapping.
  if (frame.width > 65500 || frame.height > 65500) return false;
  unsigned max_h = 1;
  unsigned max_v = 1;
  unsigned blocks = 0;
  for (const DcScanComponent& c : frame.components) {
    if (c.h_samp < 1 || c.h_samp > 4 || c.v_samp < 1 || c.v_samp > 4) return false;
    if (!c.dc_table || !c.ac_table) return false;
    max_h = std::max(max_h, c.h_samp);
    max_v = std::max(max_v, c.v_samp);
    blocks += c.h_samp * c.v_samp;
  }
  if (n == 3 && blocks > kMaxBlocksInMcu) return false;
  for (const DcScanComponent& c : frame.components) {
    if (max_h % c.h_samp || max_v % c.v_samp) return false;
    if (max_h / c.h_samp > 2 || max_v / c.v_samp > 2) return false;
  }
  return true;
}

// The decoders of a frame's tables, one per distinct table.
class TableSet {
 public:
  // nullopt for a table libjpeg would refuse.
  std::optional<std::vector<ComponentTables>> build(const DcScanFrame& frame) {
    std::vector<ComponentTables> tables;
    for (const DcScanComponent& component : frame.components) {
      const HuffmanSpec& dc = *component.dc_table;
      unsigned dc_codes = 0;
      for (unsigned length = 1; length <= 16; ++length) dc_codes += dc.counts[length];
      for (unsigned i = 0; i < std::min(dc_codes, 256u); ++i) {
        if (dc.symbols[i] > 15) return std::nullopt;
      }
      const HuffmanDecoder* dc_decoder = decoder_for(component.dc_table);
      const HuffmanDecoder* ac_decoder = decoder_for(component.ac_table);
      if (!dc_decoder || !ac_decoder) return std::nullopt;
      auto& skip = skips_[component.ac_table];
      if (!skip) {
        skip = std::make_unique<AcSkipTable>();
        skip->build(*ac_decoder);
      }
      tables.push_back({dc_decoder, ac_decoder, skip.get()});
    }
    return tables;
  }

 private:
  const HuffmanDecoder* decoder_for(const HuffmanSpec* spec) {
    auto& slot = decoders_[spec];
    if (!slot) {
      auto built = std::make_unique<HuffmanDecoder>();
      if (!built->build(*spec)) return nullptr;
      slot = std::move(built);
    }
    return slot.get();
  }

  std::map<const HuffmanSpec*, std::unique_ptr<HuffmanDecoder>> decoders_;
  std::map<const HuffmanSpec*, std::unique_ptr<AcSkipTable>> skips_;
};

// Where each block of an MCU goes. A lone component is not interleaved, so
// its MCU is one block whatever its factors say.
struct McuLayout {
  std::array<unsigned, 3> h{1, 1, 1};  // blocks per MCU, across and down
  std::array<unsigned, 3> v{1, 1, 1};
  unsigned max_h = 1;
  unsigned max_v = 1;
  std::uint32_t per_row = 0;
  std::uint32_t rows = 0;
};

McuLayout mcu_layout(const DcScanFrame& frame) {
  McuLayout layout;
  layout.per_row = (frame.width + 7) / 8;
  layout.rows = (frame.height + 7) / 8;
  if (frame.components.size() == 1) return layout;
  for (std::size_t c = 0; c < frame.components.size(); ++c) {
    layout.h[c] = frame.components[c].h_samp;
    layout.v[c] = frame.components[c].v_samp;
    layout.max_h = std::max(layout.max_h, layout.h[c]);
    layout.max_v = std::max(layout.max_v, layout.v[c]);
  }
  layout.per_row = (frame.width + 8 * layout.max_h - 1) / (8 * layout.max_h);
  layout.rows = (frame.height + 8 * layout.max_v - 1) / (8 * layout.max_v);
  return layout;
}

// Reads every MCU into the planes (one sample per block); false where the
// data is not clean.
bool read_scan(const DcScanFrame& frame, const McuLayout& layout,
               const std::vector<ComponentTables>& tables, std::vector<std::uint8_t>& data,
               std::vector<Plane>& planes) {
  const std::size_t n = frame.components.size();
  const Segments segments = unstuff(data);
  auto segment_end = [&](std::size_t index) {
    return index + 1 < segments.starts.size() ? segments.starts[index + 1] : segments.size;
  };
  BitCursor cursor(data.data());
  std::size_t segment = 0;
  std::uint64_t end_bits = std::uint64_t{segment_end(0)} * 8;
  std::array<int, 3> predictors{};
  unsigned left_in_interval = frame.restart_interval;
  for (std::uint32_t my = 0; my < layout.rows; ++my) {
    for (std::uint32_t mx = 0; mx < layout.per_row; ++mx) {
      if (frame.restart_interval != 0) {
        if (left_in_interval == 0) {
          ++segment;
          if (segment >= segments.starts.size()) return false;
          if (segments.markers[segment] != ((segment - 1) & 7)) return false;
          cursor.move_to_byte(segments.starts[segment]);
          end_bits = std::uint64_t{segment_end(segment)} * 8;
          predictors = {};
          left_in_interval = frame.restart_interval;
        }
        --left_in_interval;
      }
      for (std::size_t c = 0; c < n; ++c) {
        Plane& plane = planes[c];
        const unsigned quant = frame.components[c].dc_quant;
        const unsigned h = layout.h[c];
        const unsigned v = layout.v[c];
        for (unsigned by = 0; by < v; ++by) {
          std::uint8_t* row = plane.samples.data() +
                              (std::size_t{my} * v + by) * plane.width + std::size_t{mx} * h;
          for (unsigned bx = 0; bx < h; ++bx) {
            if (!read_block(cursor, tables[c], predictors[c])) return false;
            row[bx] = dc_sample(predictors[c], quant);
          }
        }
      }
      if (cursor.position() > end_bits) return false;
    }
  }
  return true;
}

// The planes as the output picture: gray copied, colour brought to full size
// and converted.
std::optional<Image> to_picture(const std::vector<Plane>& planes, const McuLayout& layout,
                                std::uint32_t out_w, std::uint32_t out_h) {
  if (planes.size() == 1) {
    Result<Image> gray = allocate_image(out_w, out_h, PixelLayout::kL8);
    if (!gray) return std::nullopt;
    for (std::uint32_t y = 0; y < out_h; ++y) {
      std::memcpy(gray->pixels.data() + std::size_t{y} * out_w,
                  planes[0].samples.data() + std::size_t{y} * planes[0].width, out_w);
    }
    return std::move(gray).value();
  }
  std::array<std::vector<std::uint8_t>, 3> full;
  for (std::size_t c = 0; c < 3; ++c) {
    full[c] = to_output_size(planes[c], layout.max_h / layout.h[c], layout.max_v / layout.v[c],
                             out_w, out_h);
  }
  Result<Image> rgb = allocate_image(out_w, out_h, PixelLayout::kRgb8);
  if (!rgb) return std::nullopt;
  static const YccTables ycc;
  std::uint8_t* out = rgb->pixels.data();
  const std::size_t count = std::size_t{out_w} * out_h;
  for (std::size_t i = 0; i < count; ++i, out += 3) {
    const int y = full[0][i];
    const int cb = full[1][i];
    const int cr = full[2][i];
    out[0] = clamp_sample(y + ycc.cr_r[cr]);
    out[1] = clamp_sample(y + ((ycc.cb_g[cb] + ycc.cr_g[cr]) >> 16));
    out[2] = clamp_sample(y + ycc.cb_b[cb]);
  }
  return std::move(rgb).value();
}

}  // namespace

std::optional<Image> decode_dc_scan(const DcScanFrame& frame, std::vector<std::uint8_t> data,
                                    Size at_least) {
  if (!frame_supported(frame)) return std::nullopt;
  TableSet table_set;
  const std::optional<std::vector<ComponentTables>> tables = table_set.build(frame);
  if (!tables) return std::nullopt;

  const McuLayout layout = mcu_layout(frame);
  const std::uint32_t out_w = (frame.width + 7) / 8;
  const std::uint32_t out_h = (frame.height + 7) / 8;
  const std::size_t n = frame.components.size();
  for (std::size_t c = 0; c < n; ++c) {
    if (layout.h[c] < layout.max_h && (out_w + 1) / 2 < at_least.width) return std::nullopt;
    if (layout.v[c] < layout.max_v && (out_h + 1) / 2 < at_least.height) return std::nullopt;
  }

  std::vector<Plane> planes(n);
  for (std::size_t c = 0; c < n; ++c) {
    planes[c].width = layout.per_row * layout.h[c];
    planes[c].height = layout.rows * layout.v[c];
    planes[c].samples.resize(std::size_t{planes[c].width} * planes[c].height);
  }
  if (!read_scan(frame, layout, *tables, data, planes)) return std::nullopt;
  return to_picture(planes, layout, out_w, out_h);
}

}  // namespace hmr::media::image::detail
