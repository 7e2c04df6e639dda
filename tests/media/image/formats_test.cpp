/*
 * Pins down how an image's format is chosen and which error a caller sees when that fails. A
 * signature in the leading bytes decides first, and the file name's extension counts only when no
 * signature matches. Opening succeeds even for empty, unknown or unsupported content, and the
 * refusal comes later from read_header or decode; only OS errors and special files fail at the
 * open itself. The on-disk samples go through write_temp_file, which keeps them in one folder for
 * the whole process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image_fixtures.h"
#include "media/image/image_codec.h"

namespace hmr::media::image {
namespace {

using testing::Bytes;

// An empty `format` means that no signature may match `head`.
struct SniffCase {
  Bytes head;
  std::optional<ImageFormat> format;
};

TEST(SniffFormat, Signatures) {
  // Near misses sit beside the matches: a PNG signature one byte short, a JPEG start without its
  // third byte, and a GIF version that is neither 87a nor 89a. An empty head must give no format
  // either.
  const std::vector<SniffCase> cases = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ImageFormat::kPng},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, std::nullopt},
      {{0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::kJpeg},
      {{0xFF, 0xD8}, std::nullopt},
      {{'G', 'I', 'F', '8', '7', 'a'}, ImageFormat::kGif},
      {{'G', 'I', 'F', '8', '9', 'a'}, ImageFormat::kGif},
      {{'G', 'I', 'F', '8', '8', 'a'}, std::nullopt},
      {{'M', 'M', 0, 0x2A}, ImageFormat::kTiff},
      {{'I', 'I', 0x2A, 0}, ImageFormat::kTiff},
      {{'B', 'M', 0, 0}, ImageFormat::kBmp},
      {testing::webp_signature_bytes(), ImageFormat::kWebP},
      {{0, 0, 1, 0, 1, 0}, ImageFormat::kIco},
      {{'P', '6', '\n'}, ImageFormat::kPnm},
      {{'q', 'o', 'i', 'f'}, ImageFormat::kQoi},
      {{'h', 'e', 'l', 'l', 'o'}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const SniffCase& c : cases) {
    EXPECT_EQ(sniff_format(c.head), c.format) << "head of " << c.head.size() << " bytes";
  }
}

// Names come without their dot and in any letter case. jpe and dib are not known names, so files
// called that depend on their signature alone, as scan.dib does in the next test.
TEST(FormatFromExtension, NamesAndNonNames) {
  EXPECT_EQ(format_from_extension("PNG"), ImageFormat::kPng);
  EXPECT_EQ(format_from_extension("apng"), ImageFormat::kPng);
  EXPECT_EQ(format_from_extension("JfIf"), ImageFormat::kJpeg);
  EXPECT_EQ(format_from_extension("tiff"), ImageFormat::kTiff);
  EXPECT_EQ(format_from_extension("webp"), ImageFormat::kWebP);
  EXPECT_EQ(format_from_extension("jpe"), std::nullopt);
  EXPECT_EQ(format_from_extension("dib"), std::nullopt);
  EXPECT_EQ(format_from_extension(""), std::nullopt);
}

TEST(OpenImageReader, ContentBeatsTheExtension) {
  const Bytes png = testing::png_bytes(testing::marked_picture(6, 4));
  const Bytes bmp = testing::bmp_bytes(testing::marked_picture(6, 4), 24, false, false);
  struct Case {
    std::string name;
    Bytes bytes;
    ImageFormat format;
  };
  for (const Case& c : std::vector<Case>{{"photo.jpg", png, ImageFormat::kPng},
                                         {"picture.gif", bmp, ImageFormat::kBmp},
                                         {"scan.dib", bmp, ImageFormat::kBmp}}) {
    auto reader = open_image_reader(testing::write_temp_file(c.name, c.bytes));
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->format(), c.format) << c.name;
    // Decoding shows that the sniffed format also picks the decoder and is not merely reported.
    auto picture = reader->decode();
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, 6u);
  }
}

TEST(OpenImageReader, WithoutSignatureTheExtensionDecides) {
  const Bytes junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'};
  auto as_png = open_image_reader(testing::write_temp_file("x.png", junk));
  ASSERT_TRUE(as_png);
  EXPECT_EQ(as_png->format(), ImageFormat::kPng);
  auto header = as_png->read_header();
  ASSERT_FALSE(header);
  // rfind with position 0 tests for a prefix, which leaves the decoder's own detail after it free
  // to vary.
  EXPECT_EQ(header.error().rfind("PNG image could not be decoded", 0), 0u) << header.error();

  // A leading dot or a trailing one gives no extension, so these names offer no fallback and the
  // format stays empty.
  for (const char* name : {"x.jpe", "noextension", ".png", "x."}) {
    auto reader = open_image_reader(testing::write_temp_file(name, junk));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->format(), std::nullopt) << name;
    EXPECT_EQ(reader->read_header().error(), "The image format could not be determined");
  }
}

TEST(OpenImageReader, AnEmptyFileSaysSoWhateverItsName) {
  for (const char* name : {"x.png", "x.jpg", "x.jpe", "x.jpeg", "x.jfif", "x.gif", "x.tif",
                           "x.tiff", "x.bmp", "x.dib", "noextension"}) {
    SCOPED_TRACE(name);
    // The prefix keeps these files apart from the x.png and noextension that the test above writes
    // to the same folder.
    const std::string path = testing::write_temp_file(std::string("empty-") + name, {});
    auto reader = open_image_reader(path);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->read_header().error(), "The file is empty");
    EXPECT_EQ(reader->decode().error(), "The file is empty");
    EXPECT_EQ(load_oriented_image(path).error(), "The file is empty");
    EXPECT_EQ(make_file_thumbnail(path, 64).error(), "The file is empty");
  }
  // One byte is not empty: the decoder named by the extension speaks.
  auto one = open_image_reader(testing::write_temp_file("one.png", {0x89}));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->read_header().error().rfind("PNG image could not be decoded", 0), 0u);
}

TEST(OpenImageReader, RecognisedButUnsupportedFormatIsRefused) {
  // The WebP signature wins over the .png name, so the PNG decoder is not tried as a fallback when
  // the recognised format has no support.
  auto reader = open_image_reader(testing::write_temp_file("photo.png", testing::webp_signature_bytes()));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->format(), ImageFormat::kWebP);
  EXPECT_EQ(reader->read_header().error(), "The image format WebP is not supported");
  EXPECT_EQ(load_oriented_image(testing::write_temp_file("photo2.png", testing::webp_signature_bytes()))
                .error(),
            "The image format WebP is not supported");
}

TEST(OpenImageReader, OsErrorsAndSpecialFiles) {
  EXPECT_EQ(open_image_reader("/nonexistent/photo.png").error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(open_image_reader("/tmp").error(), "Is a directory (os error 21)");
  // The explicit length 9 keeps the NUL and the four characters after it. Cut at the NUL, the path
  // would be /tmp and give the directory error above instead.
  EXPECT_EQ(open_image_reader(std::string("/tmp\0.png", 9)).error(),
            "Invalid argument (os error 22)");
  // mkfifo fails on an existing path, so the process id keeps parallel runs apart.
  std::string fifo = "/tmp/media-image-fifo-" + std::to_string(getpid()) + ".png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto reader = open_image_reader(fifo);  // must return, not wait for a writer
  // EXPECT rather than ASSERT lets the test go on to unlink the FIFO when this fails.
  EXPECT_FALSE(reader);
  unlink(fifo.c_str());
  // Reading this device never reaches an end, so it has to be refused before its content is
  // loaded.
  EXPECT_FALSE(open_image_reader("/dev/zero"));
}

}  // namespace
}  // namespace hmr::media::image
