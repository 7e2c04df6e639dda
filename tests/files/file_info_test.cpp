#include "files/file_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/file_commands.h"
#include "files_fixture.h"
#include "media/image/image_fixtures.h"

namespace hmr::files {
namespace {

using Infos = testing::TempFolder;
namespace fixtures = media::image::testing;

std::string bytes_text(const fixtures::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sets access and modification time alike. The assertion sits in a void helper, so a failure ends
// the helper but not the calling test.
void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileInfoJson, MissingFileExactly) {
  // The raw strings use the delimiter j because the text holds a closing parenthesis followed by a
  // quote, after "os error 2", which would end a plain raw string early.
  EXPECT_EQ(file_infos_text(collect_file_infos({"/nope.png"})),
            R"j([{"path":"/nope.png","size":0,"modified":0,"width":0,"height":0,"format":"",)j"
            R"j("codec":null,"error":"No such file or directory (os error 2)"}])j");
  EXPECT_EQ(file_infos_text(collect_file_infos({})), "[]");
}

TEST(ModifiedMillis, TruncatesAndClampsBefore1970) {
  // 1 s is 1000 ms and 999900000 ns is 999.9 ms, cut to 999, which gives 1999. In the next line -1
  // s plus 500 ms is still before 1970, so the answer is 0.
  EXPECT_EQ(modified_millis(1, 999900000), 1999u);
  EXPECT_EQ(modified_millis(-1, 500000000), 0u);
  EXPECT_EQ(modified_millis(0, 0), 0u);
  EXPECT_EQ(modified_millis(1700000000, 123456789), 1700000000123u);
}

TEST_F(Infos, ImagesByContentWithOrientedSize) {
  const fixtures::Bytes jpeg = fixtures::jpeg_bytes(fixtures::marked_picture(40, 30));
  struct Case {
    std::string name;
    fixtures::Bytes bytes;
    std::string format;
    std::uint32_t width, height;
  };
  // Orientations 6 and 8 are quarter turns, so a stored 40x30 is reported as 30x40, while 3 is a
  // half turn and keeps 40x30. The TIFF swaps 6x4 to 4x6 in the same way. Some names contradict
  // their content, and the bytes win. The last entry has only a header, so its size must come
  // without decoding pixels.
  const std::vector<Case> cases = {
      {"plain.jpg", jpeg, "JPEG", 40, 30},
      {"six.jpg", fixtures::with_exif_orientation(jpeg, 6), "JPEG", 30, 40},
      {"three.jpg", fixtures::with_exif_orientation(jpeg, 3), "JPEG", 40, 30},
      {"eight.jfif", fixtures::with_exif_orientation(jpeg, 8), "JPEG", 30, 40},
      {"png-named.jpg", fixtures::png_bytes(fixtures::marked_picture(7, 5)), "PNG", 7, 5},
      {"gif-named.bmp", fixtures::gif_bytes(9, 4, false), "GIF", 9, 4},
      {"scan.tif", fixtures::tiff_bytes(6, 4, 1, 16, false, 5), "TIFF", 4, 6},
      {"b.dib", fixtures::bmp_bytes(fixtures::marked_picture(3, 2), 24, false, false), "BMP", 3, 2},
      {"huge.png", fixtures::png_header_only(30000, 30000, 16, 6), "PNG", 30000, 30000},
  };
  for (const Case& c : cases) {
    std::string file = write(c.name, bytes_text(c.bytes));
    FileInfo info = collect_file_info(file);
    EXPECT_EQ(info.format, c.format) << c.name;
    EXPECT_EQ(info.width, c.width) << c.name;
    EXPECT_EQ(info.height, c.height) << c.name;
    EXPECT_EQ(info.error, std::nullopt) << c.name << ": " << info.error.value_or("");
    EXPECT_EQ(info.size, c.bytes.size());
    EXPECT_EQ(info.codec, std::nullopt);
  }
}

TEST_F(Infos, UnreadableImagesKeepSizeAndTime) {
  fixtures::Bytes cut = fixtures::png_bytes(fixtures::marked_picture(8, 8));
  // Twenty bytes hold the 8-byte PNG signature, the 8 bytes of chunk length and type and the
  // 4-byte width; the height is cut off, so no dimensions can be reported.
  cut.resize(20);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"notes.txt", "just text"},
      {"pic.png", bytes_text(fixtures::webp_signature_bytes())},
      {"cut.png", bytes_text(cut)},
  };
  for (const auto& [name, bytes] : files) {
    std::string file = write(name, bytes);
    // Has to follow the write, which would otherwise set the time to now.
    set_mtime(file, 1, 999900000);
    FileInfo info = collect_file_info(file);
    EXPECT_EQ(info.format, "") << name;
    ASSERT_TRUE(info.error.has_value()) << name;
    EXPECT_FALSE(info.error->empty());
    EXPECT_EQ(info.width, 0u);
    EXPECT_EQ(info.size, bytes.size());
    EXPECT_EQ(info.modified, 1999u);
  }
  // pic.png holds a WebP signature, so the message names the format found in the bytes and not the
  // one in the file name.
  EXPECT_EQ(collect_file_info(path("pic.png")).error, "The image format WebP is not supported");
}

TEST_F(Infos, FoldersFifosAndOldFiles) {
  std::string dir = folder("album.png");
  // A folder's time changes when entries are added to it; nothing is created inside album.png
  // afterwards, so the 5 s stay and read back as 5000 ms.
  set_mtime(dir, 5, 0);
  FileInfo info = collect_file_info(dir);
  EXPECT_EQ(info.error, "Is a directory (os error 21)");
  EXPECT_EQ(info.modified, 5000u);
  EXPECT_EQ(info.format, "");

  std::string fifo = path("pipe.png");
  // Opening a FIFO for reading normally blocks until a writer appears, so a plain blocking open
  // would hang this test rather than fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(collect_file_info(fifo).error.has_value());  // returns without a writer
  std::string fifo_video = path("pipe.mp4");
  ASSERT_EQ(mkfifo(fifo_video.c_str(), 0600), 0);
  FileInfo video = collect_file_info(fifo_video);
  // The format is still given for a pipe with no data, and the codec stays empty.
  EXPECT_EQ(video.format, "MP4");
  EXPECT_EQ(video.codec, std::nullopt);

  std::string old = write("old.mp3");
  // One day before 1970, which is clamped to 0 instead of wrapping to a huge unsigned number.
  set_mtime(old, -86400, 0);
  EXPECT_EQ(collect_file_info(old).modified, 0u);
}

TEST_F(Infos, AudioAndVideo) {
  // mp3: named by the extension, never opened (content is irrelevant).
  FileInfo mp3 = collect_file_info(write("Song.MP3", "not even audio"));
  EXPECT_EQ(mp3.format, "MP3");
  EXPECT_EQ(mp3.codec, std::nullopt);
  EXPECT_EQ(mp3.error, std::nullopt);
  EXPECT_EQ(mp3.width, 0u);

  FileInfo broken = collect_file_info(write("clip.mp4", "\x00\x00\x00\x04junk"));
  EXPECT_EQ(broken.format, "MP4");
  EXPECT_EQ(broken.codec, std::nullopt);
  EXPECT_EQ(broken.error, std::nullopt);

  // A minimal moov with one video track whose sample entry is avc1.
  auto be32 = [](std::uint32_t v) {
    // Most significant byte first, the order MP4 and QuickTime boxes use for their numbers.
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto box = [&](const std::string& type, const std::string& payload) {
    // A box's size counts its own 8 bytes of size and type, so an empty payload still gives 8.
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
  };
  // The 8 zero bytes stand before the handler type; "vide" marks the track as video, and 12
  // reserved bytes follow.
  std::string hdlr = box("hdlr", std::string(8, '\0') + "vide" + std::string(12, '\0'));
  // Four bytes of version and flags, an entry count of 1, then one entry of 16 bytes: 4 for its
  // size, 4 for "avc1" and 8 of padding.
  std::string stsd = box("stsd", std::string(4, '\0') + be32(1) + be32(16) + "avc1" + std::string(8, '\0'));
  std::string movie = box("moov", box("trak", box("mdia", hdlr + box("minf", box("stbl", stsd)))));
  FileInfo mov = collect_file_info(write("take.mov", box("ftyp", "qt  ") + movie));
  EXPECT_EQ(mov.format, "MOV");
  EXPECT_EQ(mov.codec, "H.264");
}

TEST_F(Infos, CommandAnswersInOrderWithDuplicates) {
  std::string png = write("a.png", bytes_text(fixtures::png_bytes(fixtures::marked_picture(2, 3))));
  commands::CommandCall call;
  call.name = "files_info";
  call.args = json{{"paths", json::array({png, "/nope.gif", png})}};
  auto answer = files_info_command(call);
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 3u);
  EXPECT_EQ((*answer)[0], (*answer)[2]);
  EXPECT_EQ((*answer)[0]["format"], "PNG");
  EXPECT_EQ((*answer)[0]["height"], 3);
  EXPECT_TRUE((*answer)[0]["error"].is_null());
  EXPECT_EQ((*answer)[1]["path"], "/nope.gif");
  call.args = json{{"paths", "a.png"}};
  EXPECT_EQ(files_info_command(call).error(),
            "invalid args `paths` for command `files_info`: invalid type: string \"a.png\", "
            "expected a sequence");
}

TEST(FileInfoJson, FieldOrderAndNulBytesInCodecs) {
  FileInfo info;
  info.path = "/v.mp4";
  info.format = "MP4";
  // The explicit length keeps the four NUL bytes; built from the literal alone, the string would
  // be empty. Each one must come out as an escape in the JSON.
  info.codec = std::string("\0\0\0\0", 4);
  EXPECT_EQ(file_infos_text({info}),
            R"([{"path":"/v.mp4","size":0,"modified":0,"width":0,"height":0,"format":"MP4",)"
            R"("codec":"\u0000\u0000\u0000\u0000","error":null}])");
}

}  // namespace
}  // namespace hmr::files
