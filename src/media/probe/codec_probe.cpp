/*
 * Finds the video codec of an MP4 or QuickTime file by walking nested boxes down to a sample
 * description, then turns its four-byte code into display text. The walk reads through a
 * ByteSource, so a file and a memory buffer take the same path. All levels of the recursion share
 * the current track's handler and the count of boxes left. The handler has to come before the
 * sample description, since only a track marked vide yields a name. A failed read or bad length
 * ends its own level with nullopt, and the level above goes on with its next box.
 */
#include "media/probe/codec_probe.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/file_open.h"
#include "base/unique_fd.h"

namespace hmr::media::probe {
namespace {

// Containers on the way from the top of the file to a sample description.
constexpr int kMaxContainerDepth = 7;

// Box lengths come from the file, so a plain sum could wrap to a small offset and pass the checks
// against the end; the capped sum compares as past it.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::uint32_t read_be32(const std::uint8_t* p) {
  // Each byte is widened before the shift: promoted to int, a first byte of 0x80 or more would
  // reach the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint64_t read_be64(const std::uint8_t* p) {
  return (std::uint64_t{read_be32(p)} << 32) | read_be32(p + 4);
}

bool is_type(const std::uint8_t* type, std::string_view name) {
  return std::memcmp(type, name.data(), 4) == 0;
}

// A trak is a container too, but is tested apart because entering one must also clear the handler.
bool is_plain_container(const std::uint8_t* type) {
  return is_type(type, "moov") || is_type(type, "mdia") || is_type(type, "minf") ||
         is_type(type, "stbl");
}

struct CodecName {
  std::string_view code;
  std::string_view name;
};

// All four bytes must match, so case and trailing spaces count: "raw " is found, while "RAW "
// falls through to the code's own text.
constexpr CodecName kCodecNames[] = {
    {"avc1", "H.264"}, {"avc3", "H.264"},
    {"hev1", "HEVC"}, {"hvc1", "HEVC"}, {"dvh1", "HEVC"}, {"dvhe", "HEVC"},
    {"ap4h", "ProRes"}, {"ap4x", "ProRes"}, {"apch", "ProRes"}, {"apcn", "ProRes"},
    {"apco", "ProRes"}, {"apcs", "ProRes"},
    {"av01", "AV1"}, {"vp08", "VP8"}, {"vp09", "VP9"},
    {"jpeg", "Motion JPEG"}, {"mjpa", "Motion JPEG"}, {"mjpb", "Motion JPEG"},
    {"mp4v", "MPEG-4 Part 2"},
    {"dv5n", "DV"}, {"dv5p", "DV"}, {"dvc ", "DV"}, {"dvcp", "DV"}, {"dvh5", "DV"},
    {"dvh6", "DV"}, {"dvpp", "DV"},
    {"rle ", "QuickTime Animation"},
    {"2vuy", "Unkomprimiert"}, {"yuv2", "Unkomprimiert"}, {"b48r", "Unkomprimiert"},
    {"b64a", "Unkomprimiert"}, {"raw ", "Unkomprimiert"}, {"v210", "Unkomprimiert"},
    {"v308", "Unkomprimiert"}, {"v408", "Unkomprimiert"}, {"v410", "Unkomprimiert"},
};

// Unicode White_Space code points.
bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
// NUL and other controls are kept (a general-purpose validator would stop).
std::string lossy_code_text(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<std::uint8_t>(bytes[i]);
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    }
    // The lead byte sets how many continuation bytes must follow. The narrowed bounds apply to the
    // first of them only and shut out overlong forms (E0, F0), surrogates (ED) and values past
    // U+10FFFF (F4). A byte that cannot lead leaves need at 0.
    int need = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) { need = 2; low = 0xA0; }
    else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) need = 2;
    else if (b0 == 0xED) { need = 2; high = 0x9F; }
    else if (b0 == 0xF0) { need = 3; low = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else if (b0 == 0xF4) { need = 3; high = 0x8F; }
    // Counts the bytes accepted so far, so a broken sequence is replaced once and the byte that
    // broke it is read afresh: E2 82 41 gives one U+FFFD, then "A".
    std::size_t length = 1;
    bool valid = need > 0;
    for (int k = 1; valid && k <= need; ++k) {
      if (i + k >= bytes.size()) { valid = false; break; }
      const auto b = static_cast<std::uint8_t>(bytes[i + k]);
      const std::uint8_t lo = k == 1 ? low : 0x80;
      const std::uint8_t hi = k == 1 ? high : 0xBF;
      if (b < lo || b > hi) { valid = false; break; }
      ++length;
    }
    if (valid) {
      out.append(bytes.substr(i, length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += length;
  }
  return out;
}

}  // namespace

// A block cut short by the end of the file still counts as loaded; read_at then checks whether the
// offset it wants was reached.
bool FdSource::load_block(std::uint64_t start) {
  block_start_ = start;
  block_fill_ = 0;
  while (block_fill_ < block_.size()) {
    ++reads_;
    ssize_t got = pread(fd_, block_.data() + block_fill_, block_.size() - block_fill_,
                        static_cast<off_t>(start + block_fill_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;  // the end of the file
    block_fill_ += static_cast<std::size_t>(got);
  }
  return true;
}

bool FdSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Keeps the sum below from wrapping and within the signed offset that pread takes.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - out.size()) return false;
    const std::uint64_t at = offset + done;
    if (at < block_start_ || at >= block_start_ + block_fill_) {
      // A request may straddle blocks: eight bytes at 4092 take four from the block at 0 and four
      // from the block at 4096.
      if (!load_block(at - at % kBlockSize)) return false;
      if (at >= block_start_ + block_fill_) return false;  // past the end
    }
    const auto from = static_cast<std::size_t>(at - block_start_);
    const std::size_t take = std::min(out.size() - done, block_fill_ - from);
    std::memcpy(out.data() + done, block_.data() + from, take);
    done += take;
  }
  return true;
}

bool MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Compared by subtraction, since offset plus size could wrap; the first test keeps the
  // difference from going below zero.
  if (offset > bytes_.size() || bytes_.size() - offset < out.size()) return false;
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

namespace {

// Goes through the sibling boxes of one level and calls itself for containers. The handler is a
// reference because a track's hdlr and stsd lie at different depths, and boxes_left because the
// limit covers the whole walk.
std::optional<std::string> walk_boxes(ByteSource& source, std::uint64_t start, std::uint64_t end,
                                      int depth, FourCC& handler, std::uint64_t& boxes_left) {
  if (saturating_add(start, 8) > end) return std::nullopt;
  std::uint64_t p = start;
  while (true) {
    if (boxes_left == 0) return std::nullopt;
    --boxes_left;
    std::uint8_t header[8];
    if (!source.read_at(p, header)) return std::nullopt;
    const std::uint32_t size_field = read_be32(header);
    const std::uint8_t* type = header + 4;
    std::uint64_t length = 0;
    std::uint64_t header_length = 8;
    // Size 1 puts a 64-bit length after the type, for a header of 16 bytes; size 0 runs the box to
    // the end of its parent. Lengths shorter than the header are refused, so p moves forward on
    // each round.
    if (size_field == 1) {
      std::uint8_t large[8];
      if (!source.read_at(saturating_add(p, 8), large)) return std::nullopt;
      length = read_be64(large);
      if (length < 16) return std::nullopt;
      header_length = 16;
    } else if (size_field == 0) {
      length = end - p;
    } else if (size_field < 8) {
      return std::nullopt;
    } else {
      length = size_field;
    }
    const std::uint64_t box_end = saturating_add(p, length);
    const std::uint64_t payload = p + header_length;
    // A box may claim more than its parent holds, so its children are clipped to the parent's end.
    const std::uint64_t children_end = box_end < end ? box_end : end;

    if (is_type(type, "hdlr")) {
      // The first nonzero handler of a track stays. For a box at 100 with a short header the
      // payload starts at 108 and the handler type is read at 116.
      if (handler == FourCC{}) {
        FourCC read{};
        if (!source.read_at(saturating_add(payload, 8), read)) return std::nullopt;
        handler = read;
      }
    } else if (is_plain_container(type) || is_type(type, "trak")) {
      if (depth <= kMaxContainerDepth) {
        // Without this reset a sound track's handler would stay set, and the video track after it
        // would be passed over.
        if (is_type(type, "trak")) handler = FourCC{};
        if (auto name =
                walk_boxes(source, payload, children_end, depth + 1, handler, boxes_left)) {
          return name;
        }
      }
    } else if (is_type(type, "stsd")) {
      if (handler == FourCC{'v', 'i', 'd', 'e'}) {
        // Past the version, flags and entry count, the first entry opens with its size in bytes 0
        // to 3 and its code in bytes 4 to 7.
        std::uint8_t entry[8];
        if (!source.read_at(saturating_add(payload, 8), entry)) return std::nullopt;
        return codec_display_name(FourCC{entry[4], entry[5], entry[6], entry[7]});
      }
    }

    // Fewer than eight bytes left cannot hold another header.
    if (saturating_add(box_end, 8) > end) return std::nullopt;
    p = box_end;
  }
}

}  // namespace

std::optional<std::string> find_video_codec(ByteSource& source, std::uint64_t start,
                                            std::uint64_t end, int depth, FourCC& handler) {
  std::uint64_t boxes_left = kMaxBoxesWalked;
  return walk_boxes(source, start, end, depth, handler, boxes_left);
}

std::string codec_display_name(const FourCC& code) {
  std::string_view bytes(reinterpret_cast<const char*>(code.data()), code.size());
  for (const CodecName& entry : kCodecNames) {
    if (entry.code == bytes) return std::string(entry.name);
  }
  // The GLib calls below need valid UTF-8, which the replacement guarantees even for arbitrary
  // code bytes.
  std::string text = lossy_code_text(bytes);
  // Trim white space code points from both ends; NUL and other controls stay.
  const char* begin = text.data();
  const char* stop = text.data() + text.size();
  while (begin < stop && is_white_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  // Steps back by whole characters, as a white space may take several bytes. A code of nothing but
  // white space ends as an empty string.
  while (stop > begin) {
    const char* last = g_utf8_find_prev_char(begin, stop);
    if (last == nullptr || !is_white_space(g_utf8_get_char(last))) break;
    stop = last;
  }
  return std::string(begin, stop);
}

std::optional<std::string> probe_file_codec(const std::string& path) {
  Result<base::OpenedForReading> opened = base::open_for_reading(path);
  if (!opened || !S_ISREG(opened->status.st_mode)) return std::nullopt;
  // The source only borrows the descriptor, so opened has to outlive the walk.
  FdSource source(opened->fd.get());
  FourCC handler{};
  return find_video_codec(source, 0, static_cast<std::uint64_t>(opened->status.st_size), 0,
                          handler);
}

}  // namespace hmr::media::probe
