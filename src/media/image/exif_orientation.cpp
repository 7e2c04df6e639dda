// The orientation tag of an EXIF block, read in place. Only IFD0 is looked
// at: no further IFD, no pointer to another IFD and no tag's data other than
// the orientation's own is followed, and nothing is allocated, so a block
// costs one pass over IFD0's entries at most. Every offset and count is
// checked against the block before it is used.
#include <cstring>

#include "media/image/codec_internal.h"

namespace hmr::media::image::detail {
namespace {

constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kEntrySize = 12;

// The TIFF block: byte order from its header, offsets from its start.
class TiffBlock {
 public:
  explicit TiffBlock(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool read_byte_order() {
    if (bytes_.size() < 8) return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I') {
      big_endian_ = false;
    } else if (bytes_[0] == 'M' && bytes_[1] == 'M') {
      big_endian_ = true;
    } else {
      return false;
    }
    return u16(2) == 42;
  }

  bool holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // Callers check holds() first.
  std::uint16_t u16(std::size_t at) const {
    const std::uint8_t* p = bytes_.data() + at;
    return big_endian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                       : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t high = u16(big_endian_ ? at : at + 2);
    const std::uint32_t low = u16(big_endian_ ? at + 2 : at);
    return high << 16 | low;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_ = false;
};

// Bytes per value of the TIFF field types 1 to 12; 0 for unknown types.
std::uint64_t type_size(std::uint16_t type) {
  static constexpr std::uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < sizeof kSizes ? kSizes[type] : 0;
}

}  // namespace

std::optional<Orientation> orientation_from_exif(std::span<const std::uint8_t> exif) {
  // A JPEG APP1 segment starts with "Exif\0\0"; PNG's eXIf chunk starts with
  // the TIFF header directly.
  if (exif.size() >= sizeof kExifPrefix &&
      std::memcmp(exif.data(), kExifPrefix, sizeof kExifPrefix) == 0) {
    exif = exif.subspan(sizeof kExifPrefix);
  }
  TiffBlock block(exif);
  if (!block.read_byte_order()) return std::nullopt;
  const std::uint64_t ifd0 = block.u32(4);
  if (!block.holds(ifd0, 2)) return std::nullopt;
  const std::uint16_t count = block.u16(static_cast<std::size_t>(ifd0));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = ifd0 + 2 + i * kEntrySize;
    if (!block.holds(entry, kEntrySize)) break;  // the IFD runs past the block
    const auto at = static_cast<std::size_t>(entry);
    if (block.u16(at) != kOrientationTag) continue;
    // An entry whose values lie outside the block is damaged and passed
    // over; the first whole one decides.
    const std::uint16_t type = block.u16(at + 2);
    const std::uint64_t values = block.u32(at + 4);
    const std::uint64_t bytes = type_size(type) * values;
    if (bytes == 0) continue;
    // Up to four bytes of values sit in the entry itself.
    const std::uint64_t data = bytes <= 4 ? entry + 8 : block.u32(at + 8);
    if (!block.holds(data, bytes)) continue;
    if (type != kShortType) return std::nullopt;
    const std::uint16_t value = block.u16(static_cast<std::size_t>(data));
    if (value < 1 || value > 8) return std::nullopt;
    return static_cast<Orientation>(value);
  }
  return std::nullopt;
}

}  // namespace hmr::media::image::detail
