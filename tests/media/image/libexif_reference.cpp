/*
 * Has libexif parse the EXIF block, adding the JPEG segment's prefix if it is absent, and accepts
 * the IFD0 orientation only as a SHORT from 1 to 8.
 */
#include "libexif_reference.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>
#include <vector>

namespace hmr::media::image::testing {
namespace {

// Lets unique_ptr drop the reference taken by exif_data_new on each return path.
struct ExifDataFree {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

std::optional<Orientation> libexif_orientation(std::span<const std::uint8_t> exif) {
  // libexif expects the "Exif\0\0" prefix of the JPEG segment.
  std::vector<std::uint8_t> prefixed;
  if (exif.size() < sizeof kExifPrefix ||
      std::memcmp(exif.data(), kExifPrefix, sizeof kExifPrefix) != 0) {
    prefixed.assign(std::begin(kExifPrefix), std::end(kExifPrefix));
    prefixed.insert(prefixed.end(), exif.begin(), exif.end());
    // The span now views prefixed, which is declared outside the branch so that it outlives the
    // load.
    exif = prefixed;
  }
  if (exif.size() > 0xFFFFFFFFu) return std::nullopt;
  std::unique_ptr<ExifData, ExifDataFree> data(exif_data_new());
  if (!data) return std::nullopt;
  // Reading only: no tag fixing, no maker notes.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  exif_data_load_data(data.get(), exif.data(), static_cast<unsigned int>(exif.size()));
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // exif_get_short below reads two bytes, hence the size check. The entry belongs to data and is
  // not freed here.
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->data == nullptr || entry->size < 2) {
    return std::nullopt;
  }
  // The block's own byte order decides: 00 06 is 6 in big-endian but 1536 in little-endian.
  ExifShort value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
  if (value < 1 || value > 8) return std::nullopt;
  return static_cast<Orientation>(value);
}

}  // namespace hmr::media::image::testing
