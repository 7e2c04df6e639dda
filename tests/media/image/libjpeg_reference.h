// libjpeg called directly: the writer of test JPEGs with chosen settings, and
// the reference the codec's own JPEG paths are held to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/image/image_codec.h"

namespace hmr::media::image::testing {

// One scan of a scan script: the first `components` components, the
// coefficients Ss..Se, and the successive-approximation bits Ah and Al.
struct JpegScan {
  int components = 1;
  int ss = 0, se = 63, ah = 0, al = 0;
};

// Sampling factors, the restart interval in MCUs, progressive or sequential,
// Huffman tables optimised for the picture or the standard ones, or
// arithmetic coding.
struct JpegWriteOptions {
  int quality = 75;
  int luma_h = 2;
  int luma_v = 2;
  unsigned restart_interval = 0;
  bool progressive = false;
  bool optimize_coding = false;
  bool arithmetic = false;
  int chroma_h = 1;  // both chroma components
  int chroma_v = 1;
};

// `samples` packed row by row with `components` per pixel: 1 is gray, 3 RGB
// (stored as YCbCr), 4 CMYK (libjpeg writes the Adobe marker for it).
std::vector<std::uint8_t> libjpeg_encode(std::uint32_t width, std::uint32_t height,
                                         int components, std::span<const std::uint8_t> samples,
                                         const JpegWriteOptions& options,
                                         const std::vector<JpegScan>& scans = {});

// A kL8 or kRgb8 picture; a scan script, when given, replaces libjpeg's own
// (progressive when any scan covers part of the coefficients).
std::vector<std::uint8_t> libjpeg_encode(const Image& picture, const JpegWriteOptions& options,
                                         const std::vector<JpegScan>& scans = {});

// The offset of the scan data: the first byte after the first SOS segment,
// with markers found as libjpeg finds them (the size of `jpeg` when there is
// none).
std::size_t scan_data_offset(std::span<const std::uint8_t> jpeg);

// The bytes up to the end of the first scan's entropy data (the first marker
// after SOS other than RSTn), then EOI: what the DC decoder reads, as a
// file of its own.
std::vector<std::uint8_t> up_to_first_scan_end(std::span<const std::uint8_t> jpeg);

// The scans libjpeg reads in `jpeg`: its scan number once its input is
// consumed up to EOI (in buffered-image mode, so that nothing is output), or
// as soon as it passes `stop_after`. nullopt where libjpeg fails, also for a
// picture whose coefficients would need more than 64 MiB.
std::optional<int> libjpeg_scan_count(std::span<const std::uint8_t> jpeg, int stop_after);

// libjpeg's own picture at scale 1/8, gray or RGB; nullopt where it fails,
// with libjpeg's message in `failure` when given. `inconsistent_progression`
// tells whether a scan repeated coefficient bits already read (which the
// codec takes as the end of the data).
std::optional<Image> libjpeg_eighth(std::span<const std::uint8_t> jpeg,
                                    std::string* failure = nullptr,
                                    bool* inconsistent_progression = nullptr);

// The 1/8 picture the DC decoder's rule gives, built from the coefficients
// libjpeg's entropy decoder reads: each block's DC value through the 1x1
// inverse DCT, a plane of half the resolution brought up by the triangle
// filter (3/4 nearer, 1/4 farther, edges repeated), then libjpeg's YCbCr
// conversion. `upsampled` tells whether any plane needed that filter; where
// none did, the picture is libjpeg's own. nullopt where libjpeg fails or the
// file is not 1-component gray or 3-component YCbCr with ratios 1 or 2.
struct DcRulePicture {
  Image picture;
  bool upsampled = false;
};
std::optional<DcRulePicture> dc_rule_eighth(std::span<const std::uint8_t> jpeg);

}  // namespace hmr::media::image::testing
