// Small files, made by the tests, that crash, stall or bloat whatever decodes
// them in its own process: each class of hostile input the decoding workers
// are there for. The bytes are made on the spot; none needs a tool.
#pragma once

#include <cstdint>
#include <string>

namespace hmr::media::decoding::testing {

// An MP3 whose ID3v2.3 front cover frame has the compression flag set: 4 MB
// of zlib data that inflate to `inflated_bytes` of zeros (4 GiB wraps the
// tag reader's 32-bit size; 1 GiB gives a 1 GiB "cover").
std::string mp3_with_compressed_cover(std::uint64_t inflated_bytes);

// A 1 KB TIFF: 16 x 16 RGB pixels stored in one 65,536 x 65,536 tile, whose
// buffer is sized by the tile (12.9 GB).
std::string tiff_with_huge_tile();

// A 65 KB JPEG whose EXIF block has 5,350 entries of 60,000 bytes at one
// offset, with IFD0 naming itself as the next, EXIF, GPS and
// Interoperability IFD: a reader that copies every entry once per IFD
// takes 1.6 GB.
std::string jpeg_with_exif_bomb();

// A small PNG claiming 11,585 x 11,585 RGBA pixels (537 MB, just under
// the decode limit) with almost no data.
std::string png_claiming_11585_square();

// A legal picture that takes seconds: an 11,585 x 11,585 RGBA PNG (2 MB,
// 537 MB of pixels, just under the decode limit) that its eXIf chunk turns,
// so that its whole picture is decoded, turned and written again as PNG.
std::string png_turned_at_the_decode_limit();

}  // namespace hmr::media::decoding::testing
