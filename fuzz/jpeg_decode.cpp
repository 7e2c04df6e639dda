// The JPEG path at 1/8 scale on whole files, headers included, held to
// libjpeg on the same bytes.
//
// - The DC decoder gives a picture only where libjpeg gives one too, of the
//   same size; where no plane is upsampled it is libjpeg's exactly, and in
//   every layout it is what the coefficients libjpeg reads give by the DC
//   rule (see dc_rule_eighth).
// - The codec's own path (DC decoder, else libjpeg) gives the DC picture, or
//   libjpeg's where both decode and no scan repeats bits already read (the
//   codec ends the data at such a scan).
// - A refusal for too many scans comes only for a file with more SOS markers
//   than the bound.
// libjpeg is given the file up to the end of the first scan: the DC decoder
// never reads past the last block, so junk there may fail libjpeg alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "libjpeg_reference.h"
#include "media/image/byte_input.h"
#include "media/image/codec_internal.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The largest frame whose libjpeg fallback is checked.
constexpr std::uint64_t kFallbackPixels = 2048 * 2048;

[[noreturn]] void disagree(std::span<const std::uint8_t> jpeg, const char* what) {
  // Kept for a look with other tools.
  if (FILE* out = std::fopen("jpeg-disagreement.jpg", "wb")) {
    std::fwrite(jpeg.data(), 1, jpeg.size(), out);
    std::fclose(out);
  }
  std::fprintf(stderr, "JPEG at 1/8: %s (jpeg-disagreement.jpg)\n", what);
  std::abort();
}

bool same_picture(const hmr::media::image::Image& a, const hmr::media::image::Image& b) {
  return a.width == b.width && a.height == b.height && a.layout == b.layout &&
         a.pixels == b.pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace image = hmr::media::image;
  const std::span<const std::uint8_t> jpeg(data, size);
  image::MemoryInput dc_input(jpeg);
  const std::optional<image::Image> fast = image::detail::decode_jpeg_dc_scaled(dc_input, {1, 1});
  if (!fast) {
    // A large frame over a few bytes of data takes libjpeg a long time to
    // fill; its fallback there is libjpeg's own work, so it is left out.
    const hmr::Result<image::ImageHeader> header = image::read_image_header(jpeg, std::nullopt);
    if (!header || std::uint64_t{header->width} * header->height > kFallbackPixels) return 0;
  }
  image::MemoryInput codec_input(jpeg);
  const hmr::Result<image::Image> codec = image::detail::decode_jpeg(codec_input, {1, 1});

  if (!codec && codec.error().ends_with(" scans")) {
    std::size_t markers = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) markers += data[i] == 0xFF && data[i + 1] == 0xDA;
    if (markers <= static_cast<std::size_t>(image::detail::kMaxJpegScans)) {
      disagree(jpeg, "refused for its scans with no more SOS markers than the bound");
    }
  }
  if (fast) {
    const Bytes scan = image::testing::up_to_first_scan_end(jpeg);
    const std::optional<image::Image> reference = image::testing::libjpeg_eighth(scan);
    if (!reference) disagree(jpeg, "the DC decoder gives a picture of a file libjpeg refuses");
    if (reference->width != fast->width || reference->height != fast->height ||
        reference->layout != fast->layout) {
      disagree(jpeg, "the DC decoder's picture has another size or layout than libjpeg's");
    }
    const std::optional<image::testing::DcRulePicture> rule = image::testing::dc_rule_eighth(scan);
    if (!rule) disagree(jpeg, "libjpeg reads no coefficients where the DC decoder reads blocks");
    if (!same_picture(rule->picture, *fast)) {
      disagree(jpeg, "the DC decoder's blocks differ from libjpeg's coefficients");
    }
    if (!rule->upsampled && !same_picture(*reference, *fast)) {
      disagree(jpeg, "the DC decoder and libjpeg disagree on a file without upsampling");
    }
    if (!codec || !same_picture(*codec, *fast)) {
      disagree(jpeg, "the codec's path does not give the DC decoder's picture");
    }
  } else if (codec) {
    // A scan that repeats bits already read ends the codec's data there.
    bool inconsistent = false;
    const std::optional<image::Image> reference =
        image::testing::libjpeg_eighth(jpeg, nullptr, &inconsistent);
    if (reference && !inconsistent && reference->layout == codec->layout &&
        !same_picture(*reference, *codec)) {
      disagree(jpeg, "the codec's libjpeg path and libjpeg disagree");
    }
  }
  return 0;
}
