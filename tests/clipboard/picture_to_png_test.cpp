#include "clipboard/picture_to_png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "clipboard/clipboard_reader.h"
#include "clipboard_test_support.h"
#include "media/image/image_codec.h"

namespace hmr::clipboard {
namespace {

// The span points into the string, which must outlive it and stay unchanged.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PictureToPng, BitmapBecomesAPngWithTheSamePixels) {
  // 3 pixels wide: 9 bytes of pixels and 3 of padding per row.
  const std::string bmp =
      testing::bmp24(3, {std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00", 9),
                         std::string("\xFF\xFF\xFF\x00\x00\x00\x10\x20\x30", 9)});
  Result<std::string> png = picture_to_png(bmp, "image/bmp");
  ASSERT_TRUE(png) << png.error();
  ASSERT_EQ(media::image::sniff_format(as_bytes(*png)), media::image::ImageFormat::kPng);
  Result<media::image::Image> decoded =
      media::image::decode_image(as_bytes(*png), media::image::ImageFormat::kPng);
  ASSERT_TRUE(decoded) << decoded.error();
  media::image::Image rgb = media::image::to_rgb8(*decoded);
  ASSERT_EQ(rgb.width, 3u);
  ASSERT_EQ(rgb.height, 2u);
  const std::vector<std::uint8_t> expected = {255, 0,   0,   0, 255, 0, 0,  0,  255,
                                              255, 255, 255, 0, 0,   0, 48, 32, 16};
  EXPECT_EQ(rgb.pixels, expected);
}

TEST(PictureToPng, TheTargetNamesTheFormat) {
  media::image::Image picture{2, 1, media::image::PixelLayout::kRgb8, {1, 2, 3, 4, 5, 6}};
  Result<std::vector<std::uint8_t>> jpeg = media::image::encode_jpeg(picture, 90);
  ASSERT_TRUE(jpeg);
  const std::string jpeg_bytes(jpeg->begin(), jpeg->end());
  EXPECT_TRUE(picture_to_png(jpeg_bytes, "image/jpeg"));
  // Told it is a BMP, JPEG bytes are not guessed into something else.
  EXPECT_FALSE(picture_to_png(jpeg_bytes, "image/bmp"));
}

TEST(PictureToPng, UndecodableOrOversizedBitmapFailsWithTheCodecsText) {
  std::string huge = testing::bmp24(1, {std::string(3, '\0')});
  const std::uint32_t side = 40000;  // 40000 x 40000 pixels: far above the decode limit
  // Width sits at offset 18, after the 14-byte file header and the 4-byte size field, and height
  // follows at 22. Just the header claims the huge size; the pixel data stays tiny.
  std::memcpy(&huge[18], &side, 4);
  std::memcpy(&huge[22], &side, 4);
  for (const std::string& bytes : {std::string("not a bitmap"), std::string(), huge}) {
    Result<std::string> png = picture_to_png(bytes, "image/bmp");
    ASSERT_FALSE(png);
    EXPECT_FALSE(png.error().empty());
  }
}

TEST(PictureToPng, UndecodableBitmapFailsTheWholeImport) {
  testing::FakeClipboard clipboard;
  // The text names an existing path, so a fall-back to it would succeed. The import must report
  // the picture's error instead.
  clipboard.offer("image/bmp", "BM garbage").with_text("/tmp");
  Result<std::vector<std::string>> paths =
      read_clipboard(clipboard, "x", default_import_services());
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), picture_to_png("BM garbage", "image/bmp").error());
}

}  // namespace
}  // namespace hmr::clipboard
