// The MIME type a cover picture is served with, by its first bytes. Apart
// from the cover reader, so that the program names covers without linking it.
#pragma once

#include <cstdint>
#include <span>

namespace hmr::media {

// The MIME type of a stored cover picture by its first bytes: PNG, JPEG,
// GIF or BMP, anything else "application/octet-stream".
const char* cover_mime_type(std::span<const std::uint8_t> head);

}  // namespace hmr::media
