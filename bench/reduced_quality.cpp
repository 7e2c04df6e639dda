// How close the reduced picture ("s=" SIZE) comes to the whole picture scaled:
// for each photo, the PSNR (RGB, 8 bits) of the decoded reduced JPEG against
// the file decoded at full size, turned upright and area-averaged to the same
// size in floating point, and beside it the PSNR of GdkPixbuf's
// gdk_pixbuf_new_from_file_at_scale against the same picture (not encoded
// again), and the PSNR of that picture itself once written as the reduced
// picture's JPEG is: the part of the loss the encoding alone costs.
// Usage: reduced_quality DIR [--size 1920] [--count 6]
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "bench_files.h"
#include "media/image/image_codec.h"

namespace {

namespace image = hmr::media::image;

// Infinity for equal pictures, NaN for pictures of different sizes.
double psnr(const image::Image& a, const image::Image& b) {
  if (a.width != b.width || a.height != b.height) return std::nan("");
  const image::Image x = image::to_rgb8(a);
  const image::Image y = image::to_rgb8(b);
  double squares = 0;
  for (std::size_t i = 0; i < x.pixels.size(); ++i) {
    const double d = static_cast<double>(x.pixels[i]) - static_cast<double>(y.pixels[i]);
    squares += d * d;
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(x.pixels.size()) / squares);
}

image::Image from_pixbuf(GdkPixbuf* pixbuf) {
  image::Image picture;
  picture.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  picture.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  picture.layout = channels == 4 ? image::PixelLayout::kRgba8 : image::PixelLayout::kRgb8;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t row = std::size_t{picture.width} * static_cast<std::size_t>(channels);
  picture.pixels.resize(row * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::copy_n(data + static_cast<std::size_t>(stride) * y, row, picture.pixels.data() + row * y);
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: reduced_quality DIR [--size 1920] [--count 6]\n");
    return 2;
  }
  std::vector<std::string> files = hmr::bench::regular_files(argv[1]);
  const auto box = static_cast<std::uint32_t>(hmr::bench::option(argc, argv, "--size", 1920));
  const auto count = static_cast<std::size_t>(hmr::bench::option(argc, argv, "--count", 6));
  files.resize(std::min(files.size(), count));
  if (files.empty()) return 2;
  double ours_lowest = std::numeric_limits<double>::infinity();
  double gdk_lowest = std::numeric_limits<double>::infinity();
  for (const std::string& file : files) {
    hmr::Result<image::Image> whole = image::load_oriented_image(file);
    hmr::Result<image::EncodedImage> reduced = image::make_file_reduced(file, box);
    if (!whole || !reduced) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), (!whole ? whole.error() : reduced.error()).c_str());
      return 1;
    }
    hmr::Result<image::Image> ours = image::decode_image(reduced->bytes, std::nullopt);
    if (!ours) return 1;
    const image::Image reference = image::downscale(*whole, {ours->width, ours->height});
    const double ours_db = psnr(*ours, reference);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(file.c_str(), static_cast<int>(box),
                                                          static_cast<int>(box), TRUE, &error);
    double gdk_db = std::nan("");
    if (pixbuf) {
      gdk_db = psnr(from_pixbuf(pixbuf), reference);
      g_object_unref(pixbuf);
    } else {
      g_clear_error(&error);
    }
    double encoded_db = std::nan("");
    hmr::Result<std::vector<std::uint8_t>> encoded = image::encode_jpeg(
        reference, image::kReducedJpegQuality, image::ChromaSampling::kFull);
    if (encoded) {
      if (hmr::Result<image::Image> back = image::decode_image(*encoded, std::nullopt)) {
        encoded_db = psnr(*back, reference);
      }
    }
    std::printf("%s: %ux%u, %.1f KiB: ours %.2f dB, gdk-pixbuf %.2f dB, encoding alone %.2f dB\n",
                file.c_str(), ours->width, ours->height,
                static_cast<double>(reduced->bytes.size()) / 1024, ours_db, gdk_db, encoded_db);
    ours_lowest = std::min(ours_lowest, ours_db);
    if (!std::isnan(gdk_db)) gdk_lowest = std::min(gdk_lowest, gdk_db);
  }
  std::printf("lowest PSNR against the whole picture scaled: ours %.2f dB, gdk-pixbuf %.2f dB\n",
              ours_lowest, gdk_lowest);
  return 0;
}
