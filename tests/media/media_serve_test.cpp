/*
 * Sends requests through the media handler inside the process and checks the status, headers and
 * bytes that come back. The fixture writes a small set of pictures, an MP3 with covers and a video
 * into a temporary directory; a test adds its own files, builds a request URI with url() and
 * passes it to serve(), which blocks until the answer is there. Two groups of table tests skip the
 * files and ask screen_image_form() and whole_image_form() directly, since the sizes they judge
 * are too large to build. The query picks the path taken: "w" asks for a thumbnail, "s" for a
 * picture reduced to a box, "cover" for the picture inside an audio file, and none of them for the
 * file itself.
 */
#include "media/media_serve.h"
#include "media/screen_image.h"
#include "media/whole_image.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>

#include "media/image/image_codec.h"
#include "media_fixtures.h"
#include "media/image/image_fixtures.h"
#include "media/image/libjpeg_reference.h"
#include "media/image/stored_picture_fixtures.h"
#include "mp3_fixture.h"
#include "uri_component.h"

namespace hmr::media {
namespace {

using testing::body_of;
using testing::TempDir;
using testing::write_text;
using Type = TagLib::ID3v2::AttachedPictureFrame::Type;

// What the page sends: "/" and the path as one encoded URI component.
std::string encode_component(std::string_view path) {
  return "/" + testing::encode_uri_component(path);
}

// The box stays alive in this frame until wait_for() has returned, because the responder handed to
// the request delivers into it. The count check also catches a request that is answered twice. The
// answer is moved out, as the box is gone after the return.
MediaResponse serve(const std::string& uri) {
  testing::AnswerBox box;
  serve_media_request(make_media_request(HttpRequest{uri, {}}, box.responder()));
  std::vector<MediaResponse>& answers = box.wait_for(1);
  EXPECT_EQ(answers.size(), 1u) << uri;
  return std::move(answers.front());
}

// Built from the iterator range, so zero bytes inside a picture are kept and the length is exact.
std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A test picture with varying content. Stepping by 7, which shares no factor with 256, runs
// through all 256 byte values before it repeats; the cast drops the overflow, so byte 37 holds 259
// - 256 = 3.
image::Image gradient(std::uint32_t width, std::uint32_t height, image::PixelLayout layout) {
  image::Image picture{width, height, layout, {}};
  // Widening the first factor makes the whole product a size_t instead of a 32-bit value that
  // could wrap.
  picture.pixels.resize(static_cast<std::size_t>(width) * height * image::bytes_per_pixel(layout));
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = static_cast<std::uint8_t>(i * 7);
  }
  return picture;
}

// The size a PNG or JPEG answer says it has.
image::Size picture_size(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  Result<image::ImageHeader> header = image::read_image_header({data, bytes.size()}, std::nullopt);
  EXPECT_TRUE(header) << header.error();
  // An unreadable header has already failed the check above; the empty size keeps the caller
  // running, so its own comparison fails too, with its trace.
  return header ? image::Size{header->width, header->height} : image::Size{};
}

// A 16-bit RGB TIFF of 4 x 2 pixels stored with the given orientation tag.
void write_tiff16(const std::string& path, int orientation) {
  write_text(path, bytes_text(image::testing::tiff_bytes(4, 2, 3, 16, false, orientation)));
}

class MediaServeTest : public ::testing::Test {
 protected:
  // The ASSERTs matter here: a fatal failure in SetUp makes GoogleTest skip the test body, so no
  // test runs on half-written files.
  void SetUp() override {
    Result<std::vector<std::uint8_t>> jpeg =
        image::encode_jpeg(gradient(300, 200, image::PixelLayout::kRgb8), 90);
    ASSERT_TRUE(jpeg) << jpeg.error();
    jpeg_ = bytes_text(*jpeg);
    Result<std::vector<std::uint8_t>> png =
        image::encode_png(gradient(100, 50, image::PixelLayout::kRgba8));
    ASSERT_TRUE(png) << png.error();
    png_ = bytes_text(*png);
    for (const char* name : {"photo.jpg", "photo.jpe"}) write_text(dir_.file(name), jpeg_);
    write_text(dir_.file("photo.png"), png_);
    bmp_ = bytes_text(image::testing::bmp_bytes(gradient(6, 4, image::PixelLayout::kRgb8), 24,
                                                false, false));
    write_text(dir_.file("image.dib"), bmp_);
    // No decodable picture, and none is needed: this name is refused for its extension whatever
    // the bytes are.
    write_text(dir_.file("picture.webp"), "RIFF....WEBP");
    // A correct PNG signature followed by text where the first chunk should be, so the file is
    // recognised as PNG and fails while its header is read.
    write_text(dir_.file("broken.png"), "\x89PNG\r\n\x1a\n broken");
    write_text(dir_.file("clip.mp4"), testing::marker_bytes(1000));
    // The JPEG comes first but is typed Other, and the PNG comes second as the front cover. A PNG
    // answer therefore shows that the picture type decided and not the order in the tag.
    testing::write_mp3(dir_.file("song.mp3"), {{Type::Other, jpeg_}, {Type::FrontCover, png_}});
    // An MP3 without a picture, for the "no cover" answer.
    testing::write_mp3(dir_.file("bare.mp3"), {});
  }
  // Without a query the "?" is left out too, so the plain URI form is covered as well.
  std::string url(const std::string& name, const std::string& query = "") {
    return encode_component(dir_.file(name)) + (query.empty() ? "" : "?" + query);
  }
  // The headers expected of answers that are not streamed: a 200 may be cached for a year, while
  // other statuses must not be stored, so that a failure is asked for again.
  static Headers simple_headers(const std::string& type, int status) {
    return {{"Content-Type", type},
            {"Cache-Control", status == 200 ? "max-age=31536000, immutable" : "no-store"}};
  }

  TempDir dir_;
  std::string jpeg_, png_, bmp_;
};

TEST_F(MediaServeTest, WholeImagesAreSentAsStoredWithTheirExtensionsType) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"photo.jpg", "image/jpeg", jpeg_},
      {"photo.jpe", "image/jpeg", jpeg_},
      {"photo.png", "image/png", png_},
      {"image.dib", "image/bmp", bmp_},
  };
  for (const auto& [name, type, bytes] : cases) {
    // None of these asks for a smaller picture. A "w" without a number counts as no "w", and in
    // "w=x&w=512" the first one decides, so the valid second one is not used. "cover" changes
    // nothing for a file that is itself a picture.
    for (const std::string query : {"", "m=1-2", "m=1-2&cover", "w=abc", "w=", "w=x&w=512"}) {
      SCOPED_TRACE(name + "?" + query);
      MediaResponse response = serve(url(name, query));
      EXPECT_EQ(response.status, 200);
      EXPECT_EQ(response.headers, simple_headers(type, 200));
      // Compared inside EXPECT_TRUE so that a failure does not print both binary strings.
      EXPECT_TRUE(body_of(response) == bytes);
    }
  }
}

TEST_F(MediaServeTest, ThumbnailsFitTheirBox) {
  // The box is a square that the longer side must fit, and the shorter side is rounded: 300 x 200
  // in 256 gives 200 * 256 / 300 = 170.7, so 171. "w=0" is raised to 16, giving 10.7 and so 11
  // rows. "w=99999" leaves 300 x 200, as nothing is enlarged. Of two "w" values the first counts.
  const std::vector<std::tuple<std::string, std::string, image::Size, std::string>> cases = {
      {"photo.jpg", "w=0", {16, 11}, "image/jpeg"},
      {"photo.jpg", "m=1-2&w=256", {256, 171}, "image/jpeg"},
      {"photo.jpg", "w=99999", {300, 200}, "image/jpeg"},
      {"photo.jpg", "w=64&w=512", {64, 43}, "image/jpeg"},
      {"photo.png", "w=64", {64, 32}, "image/png"},
      {"song.mp3", "w=16", {16, 8}, "image/png"},  // the front cover, a PNG with alpha
      {"song.mp3", "w=16&cover", {16, 8}, "image/png"},
  };
  for (const auto& [name, query, size, type] : cases) {
    SCOPED_TRACE(name + "?" + query);
    MediaResponse response = serve(url(name, query));
    // Fatal, and with the body in the message, because a failed answer carries its reason there
    // and its size would say nothing.
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.headers, simple_headers(type, 200));
    EXPECT_EQ(picture_size(body_of(response)), size);
  }
}

// Smooth, as a photo is at the scale a reduced version keeps.
double soft_light(std::uint32_t x, std::uint32_t y, int channel) {
  // Values stay between 0.1 and 0.9, so nothing clips at black or white. The channel number shifts
  // both waves, which makes the colours differ and lets a swap of channels show up in a
  // comparison.
  return 0.5 + 0.4 * std::sin(x / 97.0 + channel) * std::cos(y / 61.0 - channel);
}

// The mean difference of two same-sized pictures in 8-bit RGB levels.
double mean_difference(const image::Image& a, const image::Image& b) {
  // Both sides go to RGB first, so a grey or alpha picture can be compared with an RGB one. Alpha
  // plays no part in the result.
  const image::Image x = image::to_rgb8(a), y = image::to_rgb8(b);
  EXPECT_EQ(x.pixels.size(), y.pixels.size());
  double sum = 0;
  // Bounded by both sizes, so a mismatch is reported by the check above without reading past the
  // shorter picture.
  for (std::size_t i = 0; i < x.pixels.size() && i < y.pixels.size(); ++i) {
    sum += std::abs(int{x.pixels[i]} - int{y.pixels[i]});
  }
  return x.pixels.empty() ? 0 : sum / static_cast<double>(x.pixels.size());
}

// Decodes a whole answer, which proves more than picture_size() does, as that reads the header
// alone. A failure gives an empty picture and a recorded error.
image::Image decoded(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  Result<image::Image> picture = image::decode_image({data, bytes.size()}, std::nullopt);
  EXPECT_TRUE(picture) << picture.error();
  return picture ? std::move(picture).value() : image::Image{};
}

TEST_F(MediaServeTest, ReducedPicturesFitTheirBoxAboveTheThumbnailsLargest) {
  // Larger than the boxes below, so that "s" really has to reduce it; the fixture's photo.jpg is
  // just 300 wide.
  write_text(dir_.file("large.jpg"),
             bytes_text(image::testing::jpeg_bytes(image::testing::make_picture(
                 2400, 1600, image::PixelLayout::kRgb8, soft_light))));
  // Same rounding and same first-value rule as for "w": 1600 * 1280 / 2400 = 853.3 gives 853, and
  // 1600 * 2399 / 2400 = 1599.3 gives 1599. "s=0" is raised to 16 as well. Unlike the thumbnails,
  // these sizes go up to just below the original.
  const std::vector<std::tuple<std::string, std::string, image::Size, std::string>> cases = {
      {"large.jpg", "m=1-2&s=1280", {1280, 853}, "image/jpeg"},
      {"large.jpg", "s=2399", {2399, 1599}, "image/jpeg"},
      {"large.jpg", "s=1920&s=64", {1920, 1280}, "image/jpeg"},
      {"photo.jpg", "s=0", {16, 11}, "image/jpeg"},
      {"photo.png", "s=64", {64, 32}, "image/png"},  // alpha stays
  };
  for (const auto& [name, query, size, type] : cases) {
    SCOPED_TRACE(name + "?" + query);
    MediaResponse response = serve(url(name, query));
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.headers, simple_headers(type, 200));
    EXPECT_EQ(picture_size(body_of(response)), size);
  }

  // It looks like the whole picture scaled to its size.
  Result<image::Image> whole = image::load_oriented_image(dir_.file("large.jpg"));
  ASSERT_TRUE(whole) << whole.error();
  const image::Image scaled = image::downscale(*whole, {1280, 853});
  // 1.5 of 255 levels on average leaves room for the loss of JPEG coding, while a shifted or
  // wrongly coloured picture would exceed it.
  EXPECT_LT(mean_difference(decoded(body_of(serve(url("large.jpg", "s=1280")))), scaled), 1.5);
}

TEST_F(MediaServeTest, APictureThatFitsTheBoxOrAnAnimatedOneIsSentWhole) {
  write_text(dir_.file("moving.gif"), bytes_text(image::testing::gif_bytes(400, 300, false)));
  const std::string apng = bytes_text(
      image::testing::png_animated(image::testing::png_bytes(image::testing::marked_picture(400, 300))));
  write_text(dir_.file("moving.png"), apng);
  // Orientation 6 is a quarter turn, so the stored 4 x 2 pixels come out as 2 x 4.
  write_tiff16(dir_.file("scan.tif"), 6);
  // A box equal to the longer side (300 for photo.jpg, 100 for photo.png) already counts as
  // fitting. The two moving pictures are far larger than 64 and still come back byte for byte,
  // since a reduced version would be a single frame.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"photo.jpg", "s=300", jpeg_},
      {"photo.jpg", "m=1-2&s=8192", jpeg_},
      {"photo.png", "s=100", png_},
      {"image.dib", "s=16", bmp_},
      {"moving.gif", "s=64", bytes_text(image::testing::gif_bytes(400, 300, false))},
      {"moving.png", "s=64", apng},
  };
  for (const auto& [name, query, bytes] : cases) {
    SCOPED_TRACE(name + "?" + query);
    MediaResponse response = serve(url(name, query));
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(body_of(response) == bytes);
  }
  // A TIFF comes as it does without the box: an upright PNG of its depth.
  MediaResponse scan = serve(url("scan.tif", "s=16"));
  ASSERT_EQ(scan.status, 200) << scan.body;
  // Asking again without the box and comparing the bodies shows that "s" has no influence on the
  // converted TIFF.
  EXPECT_EQ(scan.body, serve(url("scan.tif")).body);
  EXPECT_EQ(picture_size(scan.body), (image::Size{2, 4}));
}

TEST_F(MediaServeTest, AReducedPictureIsUprightAndItsBoxCountsTheUprightSize) {
  // Stored 240 x 160, turned by orientation 6: upright 160 x 240 with the bright stored
  // top-left quadrant at the top right.
  write_text(dir_.file("turned.jpg"),
             bytes_text(image::testing::with_exif_orientation(
                 image::testing::jpeg_bytes(image::testing::marked_picture(240, 160)), 6)));
  MediaResponse reduced = serve(url("turned.jpg", "s=120"));
  ASSERT_EQ(reduced.status, 200) << reduced.body;
  // The upright 160 x 240 is halved by its longer side. Had the box been applied to the stored
  // shape and the turn left out, the answer would be 120 x 80.
  EXPECT_EQ(picture_size(reduced.body), (image::Size{80, 120}));
  const image::Image upright = decoded(reduced.body);
  // The bright quadrant lies at x 80 to 159, y 0 to 119 of the upright picture, so at x 40 to 79,
  // y 0 to 59 after halving. The first point is inside it and the second to its left. The bounds
  // are loose because JPEG does not keep exact values.
  EXPECT_GT(image::testing::pixel_at(upright, 70, 10).r, 200);
  EXPECT_LT(image::testing::pixel_at(upright, 10, 10).r, 50);
  // 240 on its upright long side fits a box of 240: the file, for the engine to turn.
  EXPECT_EQ(serve(url("turned.jpg", "s=240")).body, serve(url("turned.jpg")).body);
}

// The decoder's refusal of a JPEG with more scans than the bound, which whole pictures share.
const std::string kScanRefusal =
    "JPEG image could not be decoded: the picture has more than 100 scans";

// A serving decision made from a header: the form expected, or none for the limit's refusal.
template <class Form>
void expect_form_or_limit(const Result<Form>& form, const std::optional<Form>& expected) {
  // Shared by the table tests of both form types. The function returns void because ASSERT macros
  // need that; a fatal failure leaves just this call, and the loop goes on to the next case.
  if (expected) {
    ASSERT_TRUE(form) << form.error();
    EXPECT_EQ(*form, *expected);
  } else {
    ASSERT_FALSE(form);
    // rfind with position 0 can match at the start alone, so this is a "starts with" test. The
    // rest of the message holds the size, which differs from case to case.
    EXPECT_EQ(form.error().rfind("Image is too large to decode: ", 0), 0u) << form.error();
  }
}

// The decision rests on the header and the box, so no pixels are needed. The memory limit is
// judged before the box: 30000 x 30000 in grey is refused although 1920 would be a small result.
TEST(ScreenImageForm, RefusedOverTheLimitWholeWhenItFits) {
  using image::ImageFormat;
  using image::Orientation;
  using image::PixelLayout;
  struct Case {
    image::ImageHeader header;
    std::uint32_t box;
    std::optional<ScreenImageForm> form;  // nullopt: refused
  };
  // The limit is 512 MiB of decoded pixels: 16384 * 8192 * 4 bytes meets it exactly and passes,
  // and one more column adds 32768 bytes and is refused. For the box, 6000 in 6000 fits and 6001
  // does not. A GIF is sent whole even when its header is not marked as animated, whereas a PNG is
  // only with that mark.
  const std::vector<Case> cases = {
      {{ImageFormat::kJpeg, 6000, 4000, PixelLayout::kRgb8, std::nullopt}, 1920,
       ScreenImageForm::kReduced},
      {{ImageFormat::kJpeg, 6000, 4000, PixelLayout::kRgb8, std::nullopt}, 6000,
       ScreenImageForm::kWhole},
      {{ImageFormat::kJpeg, 4000, 6001, PixelLayout::kRgb8, Orientation::kRotate90}, 6000,
       ScreenImageForm::kReduced},
      {{ImageFormat::kPng, 16384, 8192, PixelLayout::kRgba8, std::nullopt}, 8192,
       ScreenImageForm::kReduced},  // exactly 512 MiB
      {{ImageFormat::kPng, 16385, 8192, PixelLayout::kRgba8, std::nullopt}, 8192, std::nullopt},
      {{ImageFormat::kJpeg, 30000, 30000, PixelLayout::kL8, std::nullopt}, 1920, std::nullopt},
      {{ImageFormat::kGif, 6000, 4000, PixelLayout::kRgba8, std::nullopt}, 1920,
       ScreenImageForm::kWhole},
      {{ImageFormat::kPng, 6000, 4000, PixelLayout::kRgb8, std::nullopt, true}, 1920,
       ScreenImageForm::kWhole},  // an APNG
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(image::format_name(c.header.format)) + " " +
                 std::to_string(c.header.width) + " x " + std::to_string(c.header.height) +
                 " in " + std::to_string(c.box));
    expect_form_or_limit(screen_image_form(c.header, c.box), c.form);
  }
}

// Requests that concern a cover fail with 404, whatever the cause, while a picture file that
// cannot be served gives 500.
TEST_F(MediaServeTest, CoversAsStoredAndTheirFailures) {
  MediaResponse cover = serve(url("song.mp3", "m=1-2&cover"));
  EXPECT_EQ(cover.status, 200);
  EXPECT_EQ(cover.headers, simple_headers("image/png", 200));
  EXPECT_TRUE(cover.body == png_);

  MediaResponse bare = serve(url("bare.mp3", "cover"));
  EXPECT_EQ(bare.status, 404);
  EXPECT_EQ(bare.headers, simple_headers("text/plain; charset=utf-8", 404));
  EXPECT_EQ(bare.body, "Kein Cover");

  // The length is passed explicitly because the text holds a zero byte that would otherwise end it
  // after three characters. The cover matches no picture format that can be served as such, so it
  // is sent with the generic type; a thumbnail has to decode it and fails.
  testing::write_mp3(dir_.file("odd.mp3"), {{Type::FrontCover, std::string("II*\0tiff", 8)}});
  MediaResponse odd = serve(url("odd.mp3", "cover"));
  EXPECT_EQ(odd.status, 200);
  EXPECT_EQ(odd.header("Content-Type"), "application/octet-stream");
  MediaResponse odd_thumb = serve(url("odd.mp3", "w=64"));
  EXPECT_EQ(odd_thumb.status, 404) << "an undecodable cover fails like a missing one";
  EXPECT_EQ(odd_thumb.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(odd_thumb.body.empty());

  MediaResponse missing = serve(url("missing.mp3", "cover"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "No such file or directory (os error 2)");

  // A video has no cover to look for, and the answer differs from that of an MP3 without one: an
  // empty body, and a content type without a charset. Asking for a thumbnail ends in the same way
  // as asking for the cover.
  for (const char* query : {"cover", "w=128", "m=1-2&w=64&cover"}) {
    MediaResponse none = serve(url("clip.mp4", query));
    EXPECT_EQ(none.status, 404) << query;
    EXPECT_EQ(none.headers, simple_headers("text/plain", 404)) << query;
    EXPECT_EQ(none.body, "") << query;
  }
}

// A TIFF is not sent as stored but converted to PNG. The upper-case extension in one name shows
// that case does not matter.
TEST_F(MediaServeTest, TiffComesAsAnUprightPngKeeping16Bits) {
  write_tiff16(dir_.file("scan.TIF"), ORIENTATION_TOPLEFT);
  write_tiff16(dir_.file("turned.tif"), ORIENTATION_RIGHTTOP);
  for (const auto& [name, size] : std::vector<std::pair<std::string, image::Size>>{
           {"scan.TIF", {4, 2}}, {"turned.tif", {2, 4}}}) {
    SCOPED_TRACE(name);
    MediaResponse response = serve(url(name, "m=1-2"));
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.headers, simple_headers("image/png", 200));
    const std::string& png = response.body;
    // Fatal, because bytes 24 and 25 are read below. They follow the 8-byte signature, the chunk's
    // length and type (4 + 4), and width and height (4 + 4), which makes 24.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(picture_size(png), size);
    EXPECT_EQ(static_cast<int>(png[24]), 16) << "bit depth";
    EXPECT_EQ(static_cast<int>(png[25]), 2) << "colour type RGB";
  }
  MediaResponse thumb = serve(url("scan.TIF", "w=256"));
  EXPECT_EQ(thumb.status, 200);
  // 4 x 2 is far below the box of 256 and stays as it is, since thumbnails are not enlarged.
  EXPECT_EQ(picture_size(thumb.body), (image::Size{4, 2}));
}

TEST_F(MediaServeTest, RefusalsAndFailuresCarryTheirStatusAndText) {
  // notes.txt is not written by the fixture, yet the answer is 403 and not a "no such file" error:
  // the extension is judged before the file is opened.
  for (const std::string name : {"picture.webp", "notes.txt", ""}) {
    for (const std::string query : {"", "w=64"}) {
      MediaResponse response = serve(url(name, query));
      EXPECT_EQ(response.status, 403) << name;
      EXPECT_EQ(response.headers, simple_headers("text/plain; charset=utf-8", 403));
      EXPECT_EQ(response.body, "Kein unterstuetztes Dateiformat");
    }
  }
  MediaResponse missing = serve(url("gone.png"));
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.headers, simple_headers("text/plain; charset=utf-8", 500));
  EXPECT_EQ(missing.body, "No such file or directory (os error 2)");

  MediaResponse broken_thumb = serve(url("broken.png", "w=64"));
  EXPECT_EQ(broken_thumb.status, 500);
  EXPECT_FALSE(broken_thumb.body.empty());
  MediaResponse broken_whole = serve(url("broken.png", "m=1-2"));
  EXPECT_EQ(broken_whole.status, 500) << "a header that cannot be judged is not sent";
  // Both requests fail on the same unreadable header, so the whole picture and the thumbnail must
  // report the same text.
  EXPECT_EQ(broken_whole.body, broken_thumb.body);
}

TEST(WholeImageForm, RefusedOverTheLimitUprightForATurnedPng) {
  using image::ImageFormat;
  using image::Orientation;
  using image::PixelLayout;
  struct Case {
    image::ImageHeader header;
    std::optional<WholeImageForm> form;  // nullopt: refused
  };
  // The limit counts bytes, not pixels: 16385 x 8192 is refused with four bytes per pixel but
  // passes in grey, where it needs about 128 MiB. It also comes before the orientation, so an
  // oversized turned picture is refused and not turned. Below the limit a PNG is rebuilt for a
  // turn or a mirroring, but not for the normal orientation.
  const std::vector<Case> cases = {
      {{ImageFormat::kPng, 20000, 20000, PixelLayout::kRgb8, std::nullopt}, std::nullopt},
      {{ImageFormat::kPng, 16384, 8192, PixelLayout::kRgba8, std::nullopt},
       WholeImageForm::kAsStored},  // exactly 512 MiB
      {{ImageFormat::kPng, 16385, 8192, PixelLayout::kRgba8, std::nullopt}, std::nullopt},
      {{ImageFormat::kPng, 16385, 8192, PixelLayout::kL8, std::nullopt},
       WholeImageForm::kAsStored},
      {{ImageFormat::kGif, 20000, 20000, PixelLayout::kRgba8, std::nullopt}, std::nullopt},
      {{ImageFormat::kBmp, 30000, 30000, PixelLayout::kRgb8, std::nullopt}, std::nullopt},
      {{ImageFormat::kJpeg, 30000, 30000, PixelLayout::kL8, Orientation::kRotate90},
       std::nullopt},  // the limit before the orientation
      {{ImageFormat::kPng, 160, 240, PixelLayout::kRgb8, Orientation::kRotate90},
       WholeImageForm::kUpright},
      {{ImageFormat::kPng, 160, 240, PixelLayout::kRgba16, Orientation::kFlipHorizontal},
       WholeImageForm::kUpright},
      {{ImageFormat::kPng, 160, 240, PixelLayout::kRgb8, Orientation::kNormal},
       WholeImageForm::kAsStored},
      // The engine turns JPEGs by their EXIF block itself.
      {{ImageFormat::kJpeg, 160, 240, PixelLayout::kRgb8, Orientation::kRotate90},
       WholeImageForm::kAsStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(image::format_name(c.header.format)) + " " +
                 std::to_string(c.header.width) + " x " + std::to_string(c.header.height));
    expect_form_or_limit(whole_image_form(c.header), c.form);
  }
}

// The header gives one size, but an engine may keep more: frames larger than the canvas, many
// frames, or many scans. These cases hold the header small and vary the load, so the load alone
// changes the outcome.
TEST(WholeImageForm, WhatTheEngineWouldHoldBeyondTheHeader) {
  using image::EngineLoad;
  using image::ImageFormat;
  using image::Orientation;
  using image::PixelLayout;
  struct Case {
    const char* name;
    image::ImageHeader header;
    EngineLoad load;
    std::optional<WholeImageForm> form;  // nullopt: refused
  };
  // 1 x 1, so the header by itself would pass and the frame size in the load decides.
  const image::ImageHeader gif{ImageFormat::kGif, 1, 1, PixelLayout::kRgba8, std::nullopt};
  const image::ImageHeader png{ImageFormat::kPng, 1500, 1500, PixelLayout::kRgb8, std::nullopt};
  const image::ImageHeader jpeg{ImageFormat::kJpeg, 4000, 3000, PixelLayout::kRgb8, std::nullopt};
  // A copy that differs in its orientation alone, to show which of the two reasons for rebuilding
  // a PNG wins: the still when the animation is too heavy, the upright form when it is light.
  image::ImageHeader turned_png = png;
  turned_png.orientation = Orientation::kRotate90;
  // Frames are counted at four bytes per pixel even for an RGB header: 1500 * 1500 * 4 is
  // 9,000,000 bytes, so 59 frames need 531,000,000 and stay below 536,870,912, while 60 need
  // 540,000,000. The case of 2^32 frames would become zero frames in a 32-bit count and look
  // light. A PNG over the limit falls back to its still; a GIF is refused.
  const std::vector<Case> cases = {
      {"a GIF frame of 23000 x 23000", gif, {{23000, 23000}, 1, 0}, std::nullopt},
      {"GIF frames just within the limit", gif, {{16384, 8192}, 1, 0}, WholeImageForm::kAsStored},
      {"GIF frames just past it", gif, {{16385, 8192}, 1, 0}, std::nullopt},
      {"3000 frames of 1500 x 1500", png, {{1500, 1500}, 3000, 0}, WholeImageForm::kStill},
      {"59 frames of 1500 x 1500 (506 MiB)", png, {{1500, 1500}, 59, 0},
       WholeImageForm::kAsStored},
      {"60 frames of 1500 x 1500 (515 MiB)", png, {{1500, 1500}, 60, 0}, WholeImageForm::kStill},
      {"2^32 frames", png, {{1500, 1500}, std::uint64_t{1} << 32, 0}, WholeImageForm::kStill},
      {"one frame placed far past the canvas", png, {{60000, 60000}, 1, 0},
       WholeImageForm::kStill},
      {"a turned animation's still", turned_png, {{1500, 1500}, 3000, 0}, WholeImageForm::kStill},
      {"a turned light animation", turned_png, {{1500, 1500}, 2, 0}, WholeImageForm::kUpright},
      {"100 scans", jpeg, {{4000, 3000}, 1, 100}, WholeImageForm::kAsStored},
      {"101 scans", jpeg, {{4000, 3000}, 1, 101}, WholeImageForm::kBaseline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_form_or_limit(whole_image_form(c.header, c.load), c.form);
  }
}

TEST_F(MediaServeTest, AWholePictureOverTheLimitIsRefusedAsItsThumbnailIs) {
  // Headers that say 20000 x 20000 (1.2 GB as RGB, 1.6 GB as RGBA) in a few bytes.
  write_text(dir_.file("huge.png"), bytes_text(image::testing::png_header_only(20000, 20000, 8, 2)));
  write_text(dir_.file("huge.gif"), bytes_text(image::testing::gif_bytes(20000, 20000, false)));
  for (const char* name : {"huge.png", "huge.gif"}) {
    SCOPED_TRACE(name);
    MediaResponse thumb = serve(url(name, "m=1-2&w=256"));
    // Fatal, as the thumbnail's text is what the two other answers are compared with.
    ASSERT_EQ(thumb.status, 500);
    MediaResponse whole = serve(url(name, "m=1-2"));
    EXPECT_EQ(whole.status, 500);
    EXPECT_EQ(whole.headers, simple_headers("text/plain; charset=utf-8", 500));
    EXPECT_FALSE(whole.file) << "no byte of the file is sent";
    EXPECT_EQ(whole.body, thumb.body);
    EXPECT_EQ(whole.body.rfind("Image is too large to decode: 20000 x 20000 pixels", 0), 0u)
        << whole.body;
    // The box does not get round the limit: the picture is refused and not reduced, because
    // reducing it would mean decoding it first.
    MediaResponse reduced = serve(url(name, "m=1-2&s=1920"));
    EXPECT_EQ(reduced.status, 500);
    EXPECT_FALSE(reduced.file);
    EXPECT_EQ(reduced.body, thumb.body);
  }
}

TEST_F(MediaServeTest, APngTurnedByItsExifChunkIsSentUpright) {
  // Stored 160 x 240 with orientation 6: upright 240 x 160, the stored top-left corner at the
  // top right.
  const image::testing::Bytes stored = image::testing::png_bytes(image::testing::marked_picture(160, 240));
  write_text(dir_.file("turned.png"),
             bytes_text(image::testing::png_with_exif_orientation(stored, 6)));
  // It carries the orientation chunk too, with the normal value 1, so the file going out unchanged
  // shows that the value decides and not the presence of the chunk.
  const std::string plain = bytes_text(image::testing::png_with_exif_orientation(stored, 1));
  write_text(dir_.file("plain.png"), plain);
  const std::string jpeg = bytes_text(image::testing::with_exif_orientation(
      image::testing::jpeg_bytes(image::testing::marked_picture(160, 240)), 6));
  write_text(dir_.file("turned.jpg"), jpeg);

  MediaResponse turned = serve(url("turned.png", "m=1-2"));
  ASSERT_EQ(turned.status, 200) << turned.body;
  EXPECT_EQ(turned.headers, simple_headers("image/png", 200));
  EXPECT_EQ(picture_size(turned.body), (image::Size{240, 160}));
  const auto* data = reinterpret_cast<const std::uint8_t*>(turned.body.data());
  Result<image::Image> upright = image::decode_image({data, turned.body.size()}, std::nullopt);
  ASSERT_TRUE(upright) << upright.error();
  // Exact values are possible here because PNG loses nothing, unlike the JPEG test above with its
  // loose bounds. The stored top-left corner has to arrive at the last column of the first row.
  EXPECT_EQ(image::testing::pixel_at(*upright, 239, 0).r, 255);
  EXPECT_EQ(image::testing::pixel_at(*upright, 0, 0).r, 0);
  EXPECT_EQ(picture_size(serve(url("turned.png", "w=64")).body), (image::Size{64, 43}))
      << "the thumbnail has the same shape";

  // Orientation 1, and JPEGs (the engine reads their EXIF block), go as stored.
  EXPECT_TRUE(body_of(serve(url("plain.png"))) == plain);
  EXPECT_TRUE(body_of(serve(url("turned.jpg"))) == jpeg);
}

// Zero bytes give one clear message instead of a decoder's complaint, and it is the same for a
// whole picture, a thumbnail and a TIFF that would have to be converted.
TEST_F(MediaServeTest, AnEmptyPictureSaysSoForEveryFormat) {
  for (const char* name : {"empty.png", "empty.jpg", "empty.jpe", "empty.gif", "empty.bmp",
                           "empty.dib", "empty.tif"}) {
    write_text(dir_.file(name), "");
    for (const char* query : {"m=0-0", "m=0-0&w=64"}) {
      MediaResponse response = serve(url(name, query));
      EXPECT_EQ(response.status, 500) << name << "?" << query;
      EXPECT_EQ(response.body, "The file is empty") << name << "?" << query;
    }
  }
}

TEST_F(MediaServeTest, AnEncodedNulNeverOpensTheShorterPath) {
  // "photo.png%00.png" would open photo.png if the NUL reached a C call.
  const std::string nul_png = encode_component(dir_.file("photo.png")) + "%00.png";
  const std::string nul_mp3 = encode_component(dir_.file("song.mp3")) + "%00.mp3";
  // Both names end in an accepted extension, so they pass that check and reach the file access.
  // Cut at the zero byte, the path would name an existing file and the answer would succeed. The
  // text is the same in the five cases; the status follows the kind of request, 404 for covers and
  // 500 for the rest.
  const std::vector<std::tuple<std::string, int>> cases = {{nul_png, 500},
                                                           {nul_png + "?w=64", 500},
                                                           {nul_mp3 + "?cover", 404},
                                                           {nul_mp3 + "?w=64", 404},
                                                           {nul_mp3, 500}};
  for (const auto& [uri, status] : cases) {
    MediaResponse response = serve(uri);
    EXPECT_EQ(response.status, status) << uri;
    EXPECT_EQ(response.body, "Invalid argument (os error 22)") << uri;
  }
}

TEST_F(MediaServeTest, AudioAndVideoAreStreamedWhateverTheQuery) {
  // The request carries nothing but the URI, and still the answer is 206 with the full range: 1000
  // bytes are 0 to 999. "w=abc" counts as no "w", so it does not lead to the 404 that a valid one
  // gives for a video.
  for (const std::string query : {"", "m=1-2", "w=abc", "x&y"}) {
    MediaResponse response = serve(url("clip.mp4", query));
    EXPECT_EQ(response.status, 206) << query;
    EXPECT_EQ(response.header("Content-Range"), "bytes 0-999/1000");
  }
  MediaResponse song = serve(url("song.mp3"));
  EXPECT_EQ(song.status, 206);
  EXPECT_EQ(song.header("Content-Type"), "audio/mpeg");
}

// Whether a PNG holds a chunk of this type (its name in the chunk framing).
bool has_chunk(const std::string& png, const char* type) {
  // A plain search for the four letters. The tests here use it to show that a chunk is absent, and
  // for that not finding them is enough.
  return png.find(type) != std::string::npos;
}

TEST_F(MediaServeTest, AGifWhoseFramesPassTheLimitIsRefusedThoughItsScreenIsSmall) {
  // A 1 x 1 screen with one frame of 23000 x 23000: 2.1 GB once the engine grows the screen.
  const std::string huge =
      bytes_text(image::testing::gif_with_frames(1, 1, {{0, 0, 23000, 23000}}));
  // Makes sure the claim is in the frame header alone: fewer than 100 bytes stand for 23000 *
  // 23000 * 4 bytes of pixels.
  ASSERT_LT(huge.size(), 100u);
  write_text(dir_.file("grown.gif"), huge);
  // Frames a little past a small screen are drawn by the engine as they are.
  const std::string placed =
      bytes_text(image::testing::gif_with_frames(20, 20, {{0, 0, 20, 20}, {15, 15, 30, 30}}));
  write_text(dir_.file("placed.gif"), placed);

  for (const char* query : {"m=1-2", "m=1-2&s=1920"}) {
    SCOPED_TRACE(query);
    MediaResponse grown = serve(url("grown.gif", query));
    EXPECT_EQ(grown.status, 500);
    EXPECT_EQ(grown.headers, simple_headers("text/plain; charset=utf-8", 500));
    EXPECT_FALSE(grown.file) << "no byte of the file is sent";
    EXPECT_EQ(grown.body.rfind("Image is too large to decode: 23000 x 23000 pixels", 0), 0u)
        << grown.body;
    MediaResponse small = serve(url("placed.gif", query));
    EXPECT_EQ(small.status, 200);
    EXPECT_TRUE(body_of(small) == placed);
  }
}

TEST_F(MediaServeTest, AnAnimationTooHeavyToKeepIsSentAsItsStillPicture) {
  // 1500 x 1500 declared to hold 3000 frames: 27 GB of frames for the engine to keep.
  const image::Image still = image::testing::make_picture(1500, 1500, image::PixelLayout::kRgb8,
                                                          soft_light);
  const image::testing::Bytes still_png = image::testing::png_bytes(still);
  write_text(dir_.file("heavy.png"), bytes_text(image::testing::animated_png(still_png, 3000, 2)));
  // Stored turned by orientation 6: its still is upright too.
  write_text(dir_.file("heavy-turned.png"),
             bytes_text(image::testing::png_with_exif_orientation(
                 image::testing::animated_png(image::testing::png_bytes(
                                                  image::testing::marked_picture(300, 200)),
                                              20000, 1),
                 6)));
  const std::string light = bytes_text(image::testing::animated_png(
      image::testing::png_bytes(image::testing::marked_picture(16, 12)), 4, 4));
  write_text(dir_.file("light.png"), light);

  for (const char* query : {"m=1-2", "m=1-2&s=1920"}) {
    SCOPED_TRACE(query);
    MediaResponse heavy = serve(url("heavy.png", query));
    ASSERT_EQ(heavy.status, 200) << heavy.body;
    EXPECT_EQ(heavy.headers, simple_headers("image/png", 200));
    const std::string heavy_png = body_of(heavy);
    // The three chunk types that make a PNG animated. One left behind would mean that the file was
    // passed on or only partly cleaned.
    EXPECT_FALSE(has_chunk(heavy_png, "acTL") || has_chunk(heavy_png, "fcTL") ||
                 has_chunk(heavy_png, "fdAT"))
        << "a still PNG";
    const image::Image shown = decoded(heavy_png);
    EXPECT_EQ((image::Size{shown.width, shown.height}), (image::Size{1500, 1500}));
    // PNG is lossless, so the pixels must match exactly; a tolerance would hide a still taken from
    // another frame.
    EXPECT_EQ(shown.pixels, still.pixels) << "the default image, unchanged";

    MediaResponse turned = serve(url("heavy-turned.png", query));
    ASSERT_EQ(turned.status, 200) << turned.body;
    EXPECT_FALSE(has_chunk(body_of(turned), "acTL"));
    EXPECT_EQ(picture_size(body_of(turned)), (image::Size{200, 300}));

    MediaResponse kept = serve(url("light.png", query));
    EXPECT_EQ(kept.status, 200);
    EXPECT_TRUE(body_of(kept) == light) << "a light animation goes as stored";
  }
}

// A progressive JPEG whose every scan counts: full-precision first scans, the
// AC one repeated up to `scans` (each copy gives the same coefficients again).
image::testing::Bytes counted_scans_jpeg(int scans) {
  // Grey, as a progressive AC scan may hold one component only. The two scans cover coefficient 0
  // and coefficients 1 to 63, so the picture is complete before a scan is repeated.
  const image::testing::Bytes plain = image::testing::libjpeg_encode(
      image::testing::make_picture(64, 48, image::PixelLayout::kL8, soft_light), {},
      {image::testing::JpegScan{.ss = 0, .se = 0}, image::testing::JpegScan{.ss = 1, .se = 63}});
  return image::testing::with_scans(plain, scans);
}

// Whether `jpeg` is baseline: a SOF0 frame and a single scan.
bool is_baseline(const std::string& jpeg) {
  std::size_t scans = 0;
  // Counts start-of-scan markers. Inside scan data a byte FF is followed by a zero, so the pair FF
  // DA does not turn up there by chance. The search resumes two bytes on, past the marker just
  // found.
  for (std::size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos;
       at = jpeg.find("\xFF\xDA", at + 2)) {
    ++scans;
  }
  return jpeg.find("\xFF\xC0") != std::string::npos && scans == 1;
}

TEST_F(MediaServeTest, AJpegOfMoreScansThanTheBoundIsSentAsTheDecoderReadsIt) {
  // libjpeg's progression ends with a refinement scan: its copies refine what is known, and the
  // decoder ends the file at the first of them.
  image::testing::JpegWriteOptions progressive;
  progressive.progressive = true;
  const image::testing::Bytes stepped = image::testing::libjpeg_encode(
      image::testing::make_picture(320, 240, image::PixelLayout::kRgb8, soft_light), progressive);
  // Exactly at the bound and so sent unchanged; the files with 101 scans are the first past it.
  const std::string bounded = bytes_text(image::testing::with_scans(stepped, 100));
  write_text(dir_.file("bounded.jpg"), bounded);
  write_text(dir_.file("repeated.jpg"), bytes_text(image::testing::with_scans(stepped, 101)));
  write_text(dir_.file("turned.jpg"), bytes_text(image::testing::with_exif_orientation(
                                          image::testing::with_scans(stepped, 101), 6)));
  write_text(dir_.file("counted.jpg"), bytes_text(counted_scans_jpeg(101)));
  // The reference is the picture before scans were repeated: the rebuilt answer has to look like
  // it, although its bytes are new.
  const image::Image plain = decoded(bytes_text(stepped));

  for (const char* query : {"m=1-2", "m=1-2&s=1920"}) {
    SCOPED_TRACE(query);
    MediaResponse repeated = serve(url("repeated.jpg", query));
    ASSERT_EQ(repeated.status, 200) << repeated.body;
    EXPECT_EQ(repeated.headers, simple_headers("image/jpeg", 200));
    const std::string baseline = body_of(repeated);
    EXPECT_TRUE(is_baseline(baseline)) << "not the file's bytes";
    const image::Image shown = decoded(baseline);
    ASSERT_EQ((image::Size{shown.width, shown.height}), (image::Size{320, 240}));
    EXPECT_LT(mean_difference(shown, plain), 1.5);

    // Sent upright, as the engine shows the stored file: no EXIF block is left to turn it.
    MediaResponse turned = serve(url("turned.jpg", query));
    ASSERT_EQ(turned.status, 200) << turned.body;
    EXPECT_EQ(picture_size(body_of(turned)), (image::Size{240, 320}));
    EXPECT_EQ(body_of(turned).find("Exif"), std::string::npos);

    // Here the repeated scans are not refinements, so the decoder does not stop early and reaches
    // its bound. There is no picture to rebuild and the request fails.
    MediaResponse counted = serve(url("counted.jpg", query));
    EXPECT_EQ(counted.status, 500);
    EXPECT_EQ(counted.headers, simple_headers("text/plain; charset=utf-8", 500));
    EXPECT_EQ(counted.body, kScanRefusal);

    MediaResponse kept = serve(url("bounded.jpg", query));
    EXPECT_EQ(kept.status, 200);
    EXPECT_TRUE(body_of(kept) == bounded);
  }
  EXPECT_EQ(serve(url("counted.jpg", "w=64")).body, kScanRefusal) << "as its thumbnail is";
}

TEST_F(MediaServeTest, CoversAreJudgedByTheirOwnHeaderAsWholePicturesAre) {
  const std::string huge_png = bytes_text(image::testing::png_header_only(20000, 20000, 8, 2));
  write_text(dir_.file("huge.png"), huge_png);
  const std::string limit_text = serve(url("huge.png")).body;
  // Fatal, because this text is later used as an expected prefix, and an empty prefix would match
  // whatever body came back.
  ASSERT_EQ(limit_text.rfind("Image is too large to decode: 20000 x 20000 pixels", 0), 0u);
  image::testing::JpegWriteOptions progressive;
  progressive.progressive = true;
  const image::testing::Bytes stepped = image::testing::libjpeg_encode(
      image::testing::make_picture(64, 48, image::PixelLayout::kRgb8, soft_light), progressive);
  const image::testing::Bytes still_png =
      image::testing::png_bytes(image::testing::marked_picture(300, 200));
  const std::string turned_png =
      bytes_text(image::testing::png_with_exif_orientation(still_png, 6));

  testing::write_mp3(dir_.file("huge.mp3"), {{Type::FrontCover, huge_png}});
  testing::write_mp3(dir_.file("grown.mp3"),
                     {{Type::FrontCover, bytes_text(image::testing::gif_with_frames(
                                             1, 1, {{0, 0, 23000, 23000}}))}});
  testing::write_mp3(dir_.file("scans.mp3"),
                     {{Type::FrontCover, bytes_text(counted_scans_jpeg(101))}});
  testing::write_mp3(dir_.file("repeated.mp3"),
                     {{Type::FrontCover, bytes_text(image::testing::with_scans(stepped, 101))}});
  testing::write_mp3(dir_.file("broken.mp3"),
                     {{Type::FrontCover, std::string("\x89PNG\r\n\x1a\n broken")}});
  testing::write_mp3(dir_.file("heavy.mp3"),
                     {{Type::FrontCover,
                       bytes_text(image::testing::animated_png(still_png, 20000, 1))}});
  testing::write_mp3(dir_.file("turned.mp3"), {{Type::FrontCover, turned_png}});
  ASSERT_LT(std::filesystem::file_size(dir_.file("huge.mp3")), 8192u);

  // The text is compared as a prefix, so the grown GIF can name just the start of its message. Two
  // texts come from serving the same picture as a file, which ties the cover's wording to the
  // file's.
  const struct {
    const char* name;
    std::string text;  // of the refusal
  } refused[] = {
      {"huge.mp3", limit_text},
      {"grown.mp3", "Image is too large to decode: 23000 x 23000 pixels"},
      {"scans.mp3", kScanRefusal},
      {"broken.mp3", serve(url("broken.png")).body},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    MediaResponse cover = serve(url(c.name, "m=1-2&cover"));
    EXPECT_EQ(cover.status, 404) << "a cover fails as a missing one does";
    EXPECT_EQ(cover.headers, simple_headers("text/plain; charset=utf-8", 404));
    EXPECT_EQ(cover.body.rfind(c.text, 0), 0u) << cover.body;
  }

  // Too heavy an animation: its still; a turned PNG cover stays as stored, as its thumbnail does.
  MediaResponse heavy = serve(url("heavy.mp3", "cover"));
  ASSERT_EQ(heavy.status, 200) << heavy.body;
  EXPECT_EQ(heavy.headers, simple_headers("image/png", 200));
  EXPECT_FALSE(has_chunk(body_of(heavy), "acTL"));
  EXPECT_EQ(picture_size(body_of(heavy)), (image::Size{300, 200}));
  MediaResponse repeated = serve(url("repeated.mp3", "cover"));
  ASSERT_EQ(repeated.status, 200) << repeated.body;
  EXPECT_EQ(repeated.headers, simple_headers("image/jpeg", 200));
  EXPECT_TRUE(is_baseline(body_of(repeated)));
  MediaResponse turned = serve(url("turned.mp3", "cover"));
  EXPECT_EQ(turned.status, 200);
  // This differs from a picture file, where the same orientation chunk leads to an upright copy.
  EXPECT_TRUE(body_of(turned) == turned_png);
}

TEST_F(MediaServeTest, LeadingSlashesAndAnEncodedLeadingSlash) {
  EXPECT_EQ(serve("/" + url("photo.png")).status, 200) << "a leading // is one /";
  // Relative to the working directory once the encoded "/" is gone.
  EXPECT_EQ(serve("/" + url("photo.png").substr(4)).status, 500);
}

}  // namespace
}  // namespace hmr::media
