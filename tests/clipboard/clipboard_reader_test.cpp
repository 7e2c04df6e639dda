/*
 * Checks the order in which read_clipboard tries what the clipboard offers: file lists, then
 * pictures, then text. A fake clipboard serves prepared replies and records what was asked, so
 * tests can also prove that later forms were not read. Pictures are saved through the real store
 * into a scratch folder and answered as the saved path. A failing bitmap or save fails the
 * command, while an unusable list or text just yields nothing from that step.
 */
#include "clipboard/clipboard_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "clipboard/pasted_image_store.h"
#include "clipboard_test_support.h"

namespace hmr::clipboard {
namespace {

using ::testing::ElementsAre;
using testing::FakeClipboard;
using ::testing::IsEmpty;
using testing::read_text;
using testing::TempDir;
using Paths = std::vector<std::string>;

// The explicit length is needed because the data contains NUL bytes; as a plain C string it would
// end after the eight signature bytes.
const std::string kPngBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-not-really", 24);

// Real store in a scratch folder; a picture converter that marks its input
// (or fails for bytes that start with "bad"); a path test against real files.
class ClipboardReaderTest : public ::testing::Test {
 protected:
  // dir_ must be declared before services_, which is built from its path.
  ClipboardReaderTest() : services_(testing::import_services_storing_in(dir_.path())) {
    services_.to_png = [this](std::string_view bytes,
                              std::string_view mime) -> Result<std::string> {
      // Recorded before the failure checks, so converted_ counts failed conversions as well.
      converted_.emplace_back(mime);
      if (bytes.starts_with("bad")) return Error{"Kein gueltiges BMP"};
      if (bytes.starts_with("throw")) throw std::runtime_error("decoder blew up");
      return "png-of:" + std::string(bytes);
    };
  }

  // The fixed name makes the saved file's path predictable; the store adds its folder and ".png",
  // as saved_path() spells out.
  Result<Paths> read(FakeClipboard& clipboard) {
    return read_clipboard(clipboard, "Zwischenablage 2026-03-02 06.05.09", services_);
  }
  std::string saved_path() const {
    return dir_.path() + "/Tarqel Halvenmoor/Zwischenablage 2026-03-02 06.05.09.png";
  }

  TempDir dir_;
  ClipboardImportServices services_;
  std::vector<std::string> converted_;
};

TEST_F(ClipboardReaderTest, FileListBeatsPicturesAndIsNotFiltered) {
  FakeClipboard clipboard;
  // The picture is offered first, so it is the reader's own order that decides. The paths do not
  // exist and one appears twice, yet all are kept.
  clipboard.offer("image/png", kPngBytes)
      .offer("text/uri-list", "file:///nowhere/a.txt\r\nfile:///nowhere/\r\nfile:///nowhere/a.txt")
      .with_text("/tmp");
  Result<Paths> paths = read(clipboard);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_THAT(*paths, ElementsAre("/nowhere/a.txt", "/nowhere/", "/nowhere/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(saved_path()));
  // Exactly two requests: neither the picture nor the text was fetched.
  EXPECT_THAT(clipboard.asked(), ElementsAre("TARGETS", "text/uri-list"));
}

TEST_F(ClipboardReaderTest, GnomeListIsTheSecondForm) {
  FakeClipboard clipboard;
  clipboard.offer("x-special/gnome-copied-files", "copy\nfile:///a%20b.png");
  Result<Paths> paths = read(clipboard);
  ASSERT_TRUE(paths);
  EXPECT_THAT(*paths, ElementsAre("/a b.png"));
}

TEST_F(ClipboardReaderTest, UnreadableOrEmptyListPassesOnToThePicture) {
  for (const char* list : {"file:///a\r\nhttps://example.com/b\r\n", "# empty\r\n"}) {
    FakeClipboard clipboard;
    clipboard.offer("text/uri-list", list).offer("image/png", kPngBytes);
    // Both rounds save under the same name, so the earlier file is removed to make each round
    // start clean.
    std::filesystem::remove_all(dir_.path() + "/Tarqel Halvenmoor");
    Result<Paths> paths = read(clipboard);
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_THAT(*paths, ElementsAre(saved_path())) << list;
  }
}

TEST_F(ClipboardReaderTest, PngBytesAreSavedByteIdenticalAndTheBitmapIsNotRead) {
  FakeClipboard clipboard;
  clipboard.offer("image/bmp", "BM....").offer("image/png", kPngBytes);
  Result<Paths> paths = read(clipboard);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_THAT(*paths, ElementsAre(saved_path()));
  EXPECT_EQ(read_text(saved_path()), kPngBytes);
  EXPECT_THAT(converted_, IsEmpty());
}

TEST_F(ClipboardReaderTest, PngDataThatIsNoPictureIsStillSaved) {
  FakeClipboard clipboard;
  // PNG data is stored without any check of its content; only other formats go through the
  // converter.
  clipboard.offer("image/png", "hello");
  Result<Paths> paths = read(clipboard);
  ASSERT_TRUE(paths);
  EXPECT_EQ(read_text(saved_path()), "hello");
}

TEST_F(ClipboardReaderTest, EmptyOrUnansweredPngFallsThroughToTheBitmap) {
  // A reply is an error code and optional data: here empty data, no data, and a timeout. Each one
  // moves on to the bitmap.
  for (ClipboardReply png : {ClipboardReply{0, std::string()}, ClipboardReply{0, std::nullopt},
                             ClipboardReply{ETIMEDOUT, std::nullopt}}) {
    std::filesystem::remove_all(dir_.path() + "/Tarqel Halvenmoor");
    FakeClipboard clipboard;
    clipboard.offer("image/png", png).offer("image/bmp", "BMpixels");
    Result<Paths> paths = read(clipboard);
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_THAT(*paths, ElementsAre(saved_path()));
    EXPECT_EQ(read_text(saved_path()), "png-of:BMpixels");
  }
  EXPECT_THAT(converted_, ElementsAre("image/bmp", "image/bmp", "image/bmp"));
}

TEST_F(ClipboardReaderTest, BmpIsPreferredOverOtherPictureTargets) {
  FakeClipboard clipboard;
  // The bitmap target is recognised despite its mixed case, and the converter receives it as the
  // owner spelled it.
  clipboard.offer("image/jpeg", "jpeg").offer("image/x-MS-bmp", "BM");
  ASSERT_TRUE(read(clipboard));
  EXPECT_THAT(converted_, ElementsAre("image/x-MS-bmp"));
}

TEST_F(ClipboardReaderTest, PictureFailuresFailTheCommandAndSkipTheText) {
  struct Case {
    const char* label;
    ClipboardReply bitmap;
    std::string error;
  };
  // A reply without data and without an error code is reported as error 5, so the message is never
  // blank.
  const Case cases[] = {
      {"undecodable", ClipboardReply{0, "bad bitmap"}, "Kein gueltiges BMP"},
      {"silent_owner", ClipboardReply{ETIMEDOUT, std::nullopt},
       "OSError(110): Connection timed out"},
      {"no_data", ClipboardReply{0, std::nullopt}, "OSError(5): Input/output error"},
  };
  for (const Case& c : cases) {
    FakeClipboard clipboard;
    clipboard.offer("image/bmp", c.bitmap).with_text("/tmp");
    Result<Paths> paths = read(clipboard);
    ASSERT_FALSE(paths) << c.label;
    EXPECT_EQ(paths.error(), c.error) << c.label;
    // "/tmp" would have been a valid text answer, so this proves that a picture failure ends the
    // search.
    EXPECT_THAT(clipboard.asked(), ::testing::Not(::testing::Contains("TEXT"))) << c.label;
  }
}

TEST_F(ClipboardReaderTest, DecoderExceptionIsNotCaught) {
  FakeClipboard clipboard;
  clipboard.offer("image/bmp", "throw");
  EXPECT_THROW((void)read(clipboard), std::runtime_error);
}

TEST_F(ClipboardReaderTest, SaveFailureFailsTheCommandWithItsText) {
  testing::write_text(dir_.file("blocker"), "x");
  // Only the save step is swapped; reading and choosing the picture work as in the other tests.
  services_.save = [this](std::string_view name, std::string_view bytes) {
    PastedImageStoreSetup setup;
    setup.temp_dir = dir_.file("blocker");  // a file where a folder must be
    return save_pasted_image(setup, name, bytes);
  };
  FakeClipboard clipboard;
  clipboard.offer("image/png", kPngBytes);
  Result<Paths> paths = read(clipboard);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "Not a directory (os error 20)");
}

TEST_F(ClipboardReaderTest, TextNamingSomethingExistingAnswersTheTrimmedText) {
  testing::write_text(dir_.file("a b.png"), "x");
  struct Case {
    std::string text;
    Paths expected;
  };
  // Outer white space goes first, then the quotes. Spaces inside the quotes stay, so the third
  // text names no file. Two lines count as one name, which does not exist either.
  const Case cases[] = {
      {"  \"" + dir_.file("a b.png") + "\"\r\n", {dir_.file("a b.png")}},
      {dir_.path(), {dir_.path()}},
      {"\" " + dir_.file("a b.png") + " \"", {}},
      {dir_.file("a b.png") + "\n" + dir_.file("a b.png"), {}},
      {dir_.file("missing.png"), {}},
      {"\"\"", {}},
  };
  for (const Case& c : cases) {
    FakeClipboard clipboard;
    clipboard.with_text(c.text);
    Result<Paths> paths = read(clipboard);
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, c.expected) << c.text;
  }
}

TEST_F(ClipboardReaderTest, RelativeTextIsTestedAgainstTheWorkingDirectoryAndAnsweredAsWritten) {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  testing::write_text(dir_.file("rel.png"), "x");
  FakeClipboard clipboard;
  clipboard.with_text(" rel.png ");
  Result<Paths> paths = read(clipboard);
  // The working directory belongs to the whole process, so it is restored before the ASSERT can
  // leave the test early.
  std::filesystem::current_path(old);
  ASSERT_TRUE(paths);
  EXPECT_THAT(*paths, ElementsAre("rel.png"));
}

TEST_F(ClipboardReaderTest, EmptyOrSilentClipboardGivesNothing) {
  FakeClipboard empty;
  Result<Paths> nothing = read(empty);
  ASSERT_TRUE(nothing);
  EXPECT_THAT(*nothing, IsEmpty());

  FakeClipboard silent;
  // If the list of targets cannot be read, nothing else is tried, not even the text that would
  // have matched.
  silent.with_targets_error(ETIMEDOUT).with_text("/tmp");
  Result<Paths> still_nothing = read(silent);
  ASSERT_TRUE(still_nothing);
  EXPECT_THAT(*still_nothing, IsEmpty());

  FakeClipboard text_timeout;
  // A timeout on the text gives an empty success, unlike a timeout on a bitmap, which fails the
  // command.
  text_timeout.with_text(ClipboardReply{ETIMEDOUT, std::nullopt});
  Result<Paths> no_text = read(text_timeout);
  ASSERT_TRUE(no_text);
  EXPECT_THAT(*no_text, IsEmpty());
}

TEST_F(ClipboardReaderTest, InvalidUtf8PathsComeBackReplaced) {
  FakeClipboard clipboard;
  // %FF decodes to a byte that is not valid UTF-8. It comes back as U+FFFD, so the answered path
  // no longer matches the original file name.
  clipboard.offer("text/uri-list", "file:///tmp/%FF.png");
  Result<Paths> paths = read(clipboard);
  ASSERT_TRUE(paths);
  EXPECT_THAT(*paths, ElementsAre("/tmp/\uFFFD.png"));
}

}  // namespace
}  // namespace hmr::clipboard
