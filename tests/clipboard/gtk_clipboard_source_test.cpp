// The GTK backend against a real X clipboard: an xclip process owns the
// CLIPBOARD selection while the import reads it from a worker thread and the
// test's main thread runs the GTK loop. Skipped without a display; CTest
// also runs this binary under xvfb-run.
#include "clipboard/gtk_clipboard_source.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "clipboard/clipboard_paste_command.h"
#include "clipboard/clipboard_reader.h"
#include "clipboard/pasted_image_store.h"
#include "clipboard_test_support.h"
#include "fake_host.h"
#include "media/image/image_codec.h"

extern char** environ;

namespace hmr::clipboard {
namespace {

using ::testing::ElementsAre;
using testing::read_text;
using testing::TempDir;
using testing::write_text;
using Paths = std::vector<std::string>;
using namespace std::chrono_literals;

// A host whose posts run in the default main loop, as the program's do.
class MainLoopHost final : public hmr::testing::FakeHost {
 public:
  bool post_to_main_thread(std::function<void()> fn) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
  }
};

commands::HostHandle main_loop_host() {
  return commands::HostHandle(std::make_shared<MainLoopHost>());
}

// Runs `work` on another thread while this (the main) thread runs the GTK
// loop, as the program does while a paste command works on the pool.
template <class Work>
auto with_main_loop(Work work) {
  auto future = std::async(std::launch::async, std::move(work));
  while (future.wait_for(1ms) != std::future_status::ready) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  return future.get();
}

// An xclip process that owns the clipboard with one target until the end of
// the scope.
class XclipOwner {
 public:
  XclipOwner(const std::string& target, const std::string& file) {
    std::vector<std::string> args = {"xclip", "-quiet", "-selection", "clipboard",
                                     "-t",    target,   "-i",         file};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "xclip", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~XclipOwner() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  XclipOwner(const XclipOwner&) = delete;
  XclipOwner& operator=(const XclipOwner&) = delete;

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class GtkClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "GTK cannot open the display";
    services_ = testing::import_services_storing_in(dir_.path());
    services_.to_png = [](std::string_view bytes, std::string_view) -> Result<std::string> {
      return std::string(bytes);
    };
  }

  // Starts an owner for `target` with `bytes` and waits until the clipboard
  // offers the target.
  std::unique_ptr<XclipOwner> own_clipboard(const std::string& target, const std::string& bytes) {
    const std::string file = dir_.file("offer-" + std::to_string(++offers_));
    write_text(file, bytes);
    auto owner = std::make_unique<XclipOwner>(target, file);
    EXPECT_TRUE(owner->started());
    auto deadline = std::chrono::steady_clock::now() + 30s;  // xclip on a busy machine
    while (std::chrono::steady_clock::now() < deadline) {
      ClipboardTargets targets = with_main_loop([] { return GtkClipboardSource(main_loop_host()).targets(); });
      if (std::find(targets.names.begin(), targets.names.end(), target) != targets.names.end()) {
        return owner;
      }
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "xclip never offered " << target;
    return owner;
  }

  Result<Paths> paste() {
    return with_main_loop([this] {
      GtkClipboardSource source(main_loop_host());
      return read_clipboard(source, "Clipboard 2026-03-02 06.05.09", services_);
    });
  }

  TempDir dir_;
  ClipboardImportServices services_;
  int offers_ = 0;
};

TEST_F(GtkClipboardTest, PngOwnerGivesItsBytesUnchanged) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  for (int i = 0; i < 300; ++i) png += static_cast<char>(i);  // NULs and high bytes too
  auto owner = own_clipboard("image/png", png);
  Result<Paths> paths = paste();
  ASSERT_TRUE(paths) << paths.error();
  ASSERT_THAT(*paths,
              ElementsAre(dir_.path() + "/Tarqel Halvenmoor/Clipboard 2026-03-02 06.05.09.png"));
  EXPECT_EQ(read_text((*paths)[0]), png);
}

TEST_F(GtkClipboardTest, UriListOwnerGivesItsPaths) {
  auto owner = own_clipboard("text/uri-list",
                             "# copied\r\nfile:///tmp/a%20b.png\r\nfile:///tmp/%C3%BC/\r\n");
  Result<Paths> paths = paste();
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_THAT(*paths, ElementsAre("/tmp/a b.png", "/tmp/ü/"));
}

TEST_F(GtkClipboardTest, TextOwnerGivesAnExistingPath) {
  write_text(dir_.file("shot.png"), "x");
  auto owner = own_clipboard("UTF8_STRING", "  \"" + dir_.file("shot.png") + "\"\n");
  Result<Paths> paths = paste();
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_THAT(*paths, ElementsAre(dir_.file("shot.png")));
}

TEST_F(GtkClipboardTest, UnansweredRequestTimesOutAndTheSourceStopsAsking) {
  // Nobody runs the main loop, so no request can be answered: the same as an
  // owner that never replies.
  GtkClipboardSource source(main_loop_host(), 100ms);
  auto started = std::chrono::steady_clock::now();
  ClipboardTargets targets = source.targets();
  ClipboardReply text = source.text();
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(targets.os_error, ETIMEDOUT);
  EXPECT_EQ(text.os_error, ETIMEDOUT);
  EXPECT_LT(waited, 1s);  // one time-out, not two
  // The abandoned requests must do nothing harmful when the loop runs later.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The command saves through the program's own store under g_get_tmp_dir(),
// and every save there removes the store's week-old pictures: this binary
// gets a temporary folder of its own before GLib first reads TMPDIR (it keeps
// the first value for the life of the process), so no user's pictures are
// ever touched.
class PrivateTemporaryFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TempDir>();
    setenv("TMPDIR", folder_->path().c_str(), 1);
  }
  void TearDown() override { folder_.reset(); }
  static std::string path() { return folder_ ? folder_->path() : std::string(); }

 private:
  static inline std::unique_ptr<TempDir> folder_;
};
[[maybe_unused]] ::testing::Environment* const kPrivateTemporaryFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateTemporaryFolder);

// The command as the table runs it: its own GTK source, the real codec and
// the real store, in the private temporary folder.
class ClipboardPasteCommandTest : public GtkClipboardTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(PrivateTemporaryFolder::path().empty());
    ASSERT_EQ(g_get_tmp_dir(), PrivateTemporaryFolder::path());
    GtkClipboardTest::SetUp();
  }
  Result<ordered_json> run_command(const std::string& name) {
    return with_main_loop([name] {
      commands::CommandCall call;
      call.name = "clipboard_paste";
      call.args = {{"name", name}};
      call.host = main_loop_host();
      return clipboard_paste_command(call);
    });
  }
  std::string unique_name() const {
    return "hmr-clipboard-test-" + std::to_string(getpid()) + "-" + std::to_string(offers_);
  }
};

TEST_F(ClipboardPasteCommandTest, BitmapIsSavedAsPngInTheTemporaryFolder) {
  const std::string bmp = testing::bmp24(1, {std::string("\x30\x20\x10", 3)});
  auto owner = own_clipboard("image/bmp", bmp);
  const std::string name = unique_name();
  Result<ordered_json> answer = run_command(name);
  ASSERT_TRUE(answer) << answer.error();
  const std::string expected = PrivateTemporaryFolder::path() + "/Tarqel Halvenmoor/" + name + ".png";
  ASSERT_EQ(*answer, ordered_json::array({expected}));
  const std::string png = read_text(expected);
  std::remove(expected.c_str());
  Result<media::image::Image> decoded = media::image::decode_image(
      {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, media::image::ImageFormat::kPng);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(media::image::to_rgb8(*decoded).pixels, (std::vector<std::uint8_t>{0x10, 0x20, 0x30}));
}

TEST_F(ClipboardPasteCommandTest, UndecodableBitmapRejectsTheCall) {
  auto owner = own_clipboard("image/bmp", "BM and nothing useful");
  Result<ordered_json> answer = run_command(unique_name());
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("BMP"), std::string::npos) << answer.error();
}

TEST_F(ClipboardPasteCommandTest, FileListIsAnsweredAsAJsonArray) {
  auto owner = own_clipboard("text/uri-list", "file:///srv/a.mp4\r\nfile:///srv/b%23.png\r\n");
  Result<ordered_json> answer = run_command(unique_name());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, ordered_json::array({"/srv/a.mp4", "/srv/b#.png"}));
}

}  // namespace
}  // namespace hmr::clipboard
