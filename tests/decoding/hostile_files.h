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
// Interoperability IFD: the EXIF reader copies every entry once per IFD.
std::string jpeg_with_exif_bomb();

// A small PNG claiming 11,585 x 11,585 RGBA pixels (537 MB, just under
// the decode limit) with almost no data.
std::string png_claiming_11585_square();

// A flat gray progressive JPEG of `width` x `height` whose last scan (an AC
// refinement, a few bytes of end-of-band runs) is repeated `repeats` times:
// every repeat walks all 63 coefficients of every block again.
std::string jpeg_with_repeated_scan(std::uint32_t width, std::uint32_t height, int repeats);

// A tagged MP3 whose front cover is `cover` (as written by the tag reader).
std::string mp3_with_cover(const std::string& cover);

}  // namespace hmr::media::decoding::testing
