/*
 * Checks how window geometry outlives a run, in three layers: the JSON text and its parser, the
 * fitting of a saved rectangle to the work areas at hand, and the store that ties records to a
 * file. The first two work on plain values, the store on real files in a temporary folder made for
 * each test. A store is used in the order load, record, save, so that records read from the file
 * are carried into the next one.
 */
#include "host/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_env.h"

namespace hmr::host {
namespace {

// Labels whose geometry is not kept; the parser and the store both take this list.
const std::vector<std::string> kExcluded = {"splash"};

// An ordinary window: decorated, neither maximized nor fullscreen.
WindowGeometry geometry(int x, int y, int width, int height) {
  return WindowGeometry{{x, y, width, height}, false, true, false};
}

TEST(WindowStateFile, RoundTripKeepsEveryFieldAndLabel) {
  WindowStates states;
  // Each flag is the opposite of what geometry() sets and x is negative, so a lost sign or a flag
  // that falls back to the ordinary value breaks the comparison.
  states["main"] = WindowGeometry{{-120, 40, 1300, 900}, true, false, true};
  states["other"] = geometry(0, 0, 480, 360);
  const std::string text = serialise_window_states(states);
  EXPECT_EQ(parse_window_states(text, kExcluded), states);
  // The form is fixed so that the file reads the same on every write.
  EXPECT_NE(text.find("\"main\": {\n    \"x\": -120,\n    \"y\": 40,\n    \"width\": 1300,\n"
                      "    \"height\": 900,\n    \"maximized\": true,\n    \"decorated\": false,\n"
                      "    \"fullscreen\": true\n  }"),
            std::string::npos)
      << text;
}

// Unusable input counts as having no records and must not throw. This holds for broken syntax as
// well as for valid JSON of another shape.
TEST(WindowStateFile, CorruptOrForeignFilesGiveNoRecords) {
  const std::vector<std::string> texts = {
      "",
      "{",
      "not json",
      "\xEF\xBB\xBF{}",           // byte-order mark
      "[{\"x\": 1}]",             // an array, not an object of records
      "42",
      "null",
      "{\"main\": 5}",
      "{\"main\": [1, 2, 3, 4]}",
      "{\"lang\": \"de\", \"theme\": \"dark\", \"splash\": true}",  // the settings file
  };
  for (const std::string& text : texts) {
    EXPECT_TRUE(parse_window_states(text, kExcluded).empty()) << text;
  }
}

TEST(WindowStateFile, DamagedRecordIsDroppedAndOthersKept) {
  const std::string valid =
      "{\"x\": 10, \"y\": 20, \"width\": 800, \"height\": 600, \"maximized\": false, "
      "\"decorated\": true, \"fullscreen\": false}";
  struct Case {
    const char* what;
    std::string record;
  };
  // Each record departs from the valid one in a single point, so its rejection has one cause.
  // 99999999999 does not fit a 32-bit int. 18446744073709551615 is the largest unsigned 64-bit
  // value; converted to a signed one it would become -1 and pass as a position.
  const std::vector<Case> damaged = {
      {"missing field", "{\"x\": 10, \"y\": 20, \"width\": 800, \"height\": 600, "
                        "\"maximized\": false, \"decorated\": true}"},
      {"fractional size", "{\"x\": 10, \"y\": 20, \"width\": 800.5, \"height\": 600, "
                          "\"maximized\": false, \"decorated\": true, \"fullscreen\": false}"},
      {"size as text", "{\"x\": 10, \"y\": 20, \"width\": \"800\", \"height\": 600, "
                       "\"maximized\": false, \"decorated\": true, \"fullscreen\": false}"},
      {"zero width", "{\"x\": 10, \"y\": 20, \"width\": 0, \"height\": 600, "
                     "\"maximized\": false, \"decorated\": true, \"fullscreen\": false}"},
      {"negative height", "{\"x\": 10, \"y\": 20, \"width\": 800, \"height\": -600, "
                          "\"maximized\": false, \"decorated\": true, \"fullscreen\": false}"},
      {"position out of range", "{\"x\": 99999999999, \"y\": 20, \"width\": 800, "
                                "\"height\": 600, \"maximized\": false, \"decorated\": true, "
                                "\"fullscreen\": false}"},
      {"huge unsigned", "{\"x\": 18446744073709551615, \"y\": 20, \"width\": 800, "
                        "\"height\": 600, \"maximized\": false, \"decorated\": true, "
                        "\"fullscreen\": false}"},
      {"flag as number", "{\"x\": 10, \"y\": 20, \"width\": 800, \"height\": 600, "
                         "\"maximized\": 0, \"decorated\": true, \"fullscreen\": false}"},
  };
  for (const Case& c : damaged) {
    // The valid record stands beside the damaged one, which shows that one bad record does not
    // cost the whole file.
    const std::string text = "{\"main\": " + valid + ", \"broken\": " + c.record + "}";
    const WindowStates states = parse_window_states(text, kExcluded);
    EXPECT_EQ(states.size(), 1u) << c.what;
    EXPECT_EQ(states.count("main"), 1u) << c.what;
  }
}

TEST(WindowStateFile, ExcludedLabelIsNeverRead) {
  const std::string text =
      "{\"splash\": {\"x\": 1, \"y\": 2, \"width\": 520, \"height\": 380, \"maximized\": false, "
      "\"decorated\": false, \"fullscreen\": false}}";
  EXPECT_TRUE(parse_window_states(text, kExcluded).empty());
  // The same text without exclusions gives its record, so the empty result above comes from the
  // label and not from a fault in the record.
  EXPECT_EQ(parse_window_states(text, {}).size(), 1u);
}

struct ClampCase {
  const char* what;
  Rect saved;
  std::vector<Rect> work_areas;
  Rect expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.what; }

class ClampGeometry : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampGeometry, FitsTheMonitorsAndMinimumSize) {
  const ClampCase& c = GetParam();
  // The flags differ from those of an ordinary window, so a reset of any of them would show.
  WindowGeometry saved{c.saved, true, false, true};
  const WindowGeometry clamped = clamp_geometry(saved, c.work_areas, Size{480, 360});
  EXPECT_EQ(clamped.bounds, c.expected);
  // The states are restored as saved; only the rectangle is fitted.
  EXPECT_TRUE(clamped.maximized);
  EXPECT_FALSE(clamped.decorated);
  EXPECT_TRUE(clamped.fullscreen);
}

// A 1920 x 1080 monitor with a 27-pixel top panel, and a second one to its right.
const Rect kLeft{0, 27, 1920, 1053};
// Starts at x 1920, exactly where the left monitor ends, so a window can straddle both without a
// gap.
const Rect kRight{1920, 0, 2560, 1440};

// Off the right edge, x becomes 1920 - 1200 = 720 and y becomes 27 + 1053 - 800 = 280. Across both
// monitors, the window spans x 1800 to 3000, with 120 pixels on the left and 1080 on the right, so
// it goes to the right one. A window that touches no work area is centred: x is (1920 - 1200) / 2
// = 360 and y is 27 + 253 / 2 = 153, rounded down. The minimum size wins over a smaller work area.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClampGeometry,
    ::testing::Values(
        ClampCase{"inside stays put", {100, 100, 1200, 800}, {kLeft}, {100, 100, 1200, 800}},
        ClampCase{"below minimum grows", {100, 100, 200, 100}, {kLeft}, {100, 100, 480, 360}},
        ClampCase{"under the panel moves down", {100, 0, 1200, 800}, {kLeft}, {100, 27, 1200, 800}},
        ClampCase{"off the right edge moves in", {1500, 300, 1200, 800}, {kLeft},
                  {720, 280, 1200, 800}},
        ClampCase{"off the left edge moves in", {-600, 300, 1200, 800}, {kLeft},
                  {0, 280, 1200, 800}},
        ClampCase{"larger than the monitor shrinks", {0, 0, 4000, 3000}, {kLeft},
                  {0, 27, 1920, 1053}},
        ClampCase{"second monitor is kept", {2200, 200, 1200, 800}, {kLeft, kRight},
                  {2200, 200, 1200, 800}},
        ClampCase{"across both goes to the larger share", {1800, 100, 1200, 800},
                  {kLeft, kRight}, {1920, 100, 1200, 800}},
        ClampCase{"unplugged monitor centres on the primary", {2200, 200, 1200, 800}, {kLeft},
                  {360, 153, 1200, 800}},
        ClampCase{"monitor left of the primary", {-1000, 100, 800, 600},
                  {kLeft, Rect{-1280, 0, 1280, 1024}}, {-1000, 100, 800, 600}},
        ClampCase{"work area below the minimum keeps the minimum", {50, 50, 1200, 800},
                  {Rect{0, 0, 400, 300}}, {0, 0, 480, 360}},
        ClampCase{"no monitors known: only the minimum", {-5000, -5000, 100, 100}, {},
                  {-5000, -5000, 480, 360}}),
    [](const ::testing::TestParamInfo<ClampCase>& param_info) {
      // GoogleTest accepts only letters, digits and underscores here, so "inside stays put"
      // becomes "inside_stays_put". The results must stay unique, so two descriptions may not
      // differ in punctuation alone.
      std::string name = param_info.param.what;
      for (char& ch : name) {
        // isalnum is undefined for negative values, which a plain char can hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

class WindowStateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
    // folder's real name is known only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "hmr-window-state-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Reads the bytes unchanged. A file that cannot be opened gives an empty string.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir_;
};

TEST_F(WindowStateStoreTest, SavedGeometrySurvivesARestart) {
  const std::string path = (dir_ / "config" / "app" / ".window-state.json").string();
  {
    // The inner scope ends this store before the next one is made, so the second can know the
    // geometry only from the file.
    WindowStateStore store(path, kExcluded);
    // A missing file is no error; the store just starts without records.
    store.load();  // no file yet
    EXPECT_FALSE(store.find("main"));
    store.record("main", geometry(10, 20, 1000, 700));
    // An excluded label may be recorded without harm, but it must not reach the file.
    store.record("splash", geometry(0, 0, 520, 380));
    ASSERT_TRUE(store.save().ok());  // creates the missing folders
  }
  WindowStateStore restarted(path, kExcluded);
  restarted.load();
  EXPECT_EQ(restarted.find("main"), geometry(10, 20, 1000, 700));
  EXPECT_FALSE(restarted.find("splash"));
  EXPECT_EQ(read(path).find("splash"), std::string::npos);
  // Only the file itself is left: the temporary file was renamed over it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "config" / "app"),
                          std::filesystem::directory_iterator()),
            1);
}

// Saving writes the loaded records together with the new ones. Here "main" is replaced, while
// "viewer", which is never recorded in this run, stays as it was.
TEST_F(WindowStateStoreTest, RecordsOfWindowsNotOpenedThisRunAreKept) {
  const std::string path = (dir_ / ".window-state.json").string();
  WindowStates earlier;
  earlier["main"] = geometry(1, 2, 800, 600);
  earlier["viewer"] = geometry(3, 4, 640, 480);
  // The temporary stream closes at the end of the statement, so the file is complete before load()
  // reads it.
  std::ofstream(path) << serialise_window_states(earlier);

  WindowStateStore store(path, kExcluded);
  store.load();
  store.record("main", geometry(5, 6, 900, 700));
  ASSERT_TRUE(store.save().ok());
  WindowStates expected = earlier;
  expected["main"] = geometry(5, 6, 900, 700);
  EXPECT_EQ(parse_window_states(read(path), kExcluded), expected);
}

TEST_F(WindowStateStoreTest, CorruptFileIsIgnoredAndReplacedOnSave) {
  const std::string path = (dir_ / ".window-state.json").string();
  // Breaks off in the middle of a record, as a half-written file would.
  std::ofstream(path) << "{\"main\": {\"x\": ";
  WindowStateStore store(path, kExcluded);
  store.load();
  EXPECT_FALSE(store.find("main"));
  store.record("main", geometry(0, 0, 480, 360));
  ASSERT_TRUE(store.save().ok());
  EXPECT_EQ(parse_window_states(read(path), kExcluded).size(), 1u);
}

TEST_F(WindowStateStoreTest, OversizedFileIsIgnored) {
  const std::string path = (dir_ / ".window-state.json").string();
  WindowStates states;
  states["main"] = geometry(0, 0, 800, 600);
  // Valid JSON, padded with white space far beyond any geometry file.
  std::ofstream(path) << serialise_window_states(states) << std::string(2 << 20, ' ');
  WindowStateStore store(path, kExcluded);
  store.load();
  EXPECT_FALSE(store.find("main"));
}

// Opening a FIFO for reading normally blocks until a writer appears, so a plain open in load()
// could hang the program at this point.
TEST_F(WindowStateStoreTest, FifoIsNeitherWaitedOnNorReplaced) {
  const std::string path = (dir_ / ".window-state.json").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  WindowStateStore store(path, kExcluded);
  EXPECT_TRUE(hmr::testing::finishes_without_waiting_on(path, [&] { store.load(); }));
  EXPECT_FALSE(store.find("main"));
  store.record("main", geometry(0, 0, 800, 600));
  const Status saved = store.save();
  ASSERT_FALSE(saved.ok());
  // The text pairs the system's message with its number; on Linux, 22 is EINVAL.
  EXPECT_EQ(saved.error(), "Invalid argument (os error 22)");
  struct stat st {};
  // The path must still be the FIFO after the failed save. Renaming a temporary file over it would
  // have left a regular file here.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(WindowStateStoreTest, LinkedFileIsReadAndWrittenThroughTheLink) {
  const std::filesystem::path real = dir_ / "elsewhere.json";
  const std::filesystem::path path = dir_ / ".window-state.json";
  WindowStates earlier;
  earlier["main"] = geometry(1, 2, 800, 600);
  std::ofstream(real) << serialise_window_states(earlier);
  // The link holds a bare file name, which is resolved against the link's own folder.
  std::filesystem::create_symlink(real.filename(), path);

  WindowStateStore store(path.string(), kExcluded);
  store.load();
  EXPECT_EQ(store.find("main"), geometry(1, 2, 800, 600));
  store.record("main", geometry(5, 6, 900, 700));
  ASSERT_TRUE(store.save().ok());
  // A rename onto the link's path would replace the link by a regular file and leave the real file
  // with the old record, so save() has to work on the link's target.
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(parse_window_states(read(real), kExcluded).at("main"), geometry(5, 6, 900, 700));
}

TEST_F(WindowStateStoreTest, UnwritableFolderReportsTheOsError) {
  const std::filesystem::path blocker = dir_ / "not-a-folder";
  // A regular file where a folder is expected fails for every user, whereas missing write
  // permission would not stop root.
  std::ofstream(blocker) << "x";
  WindowStateStore store((blocker / ".window-state.json").string(), kExcluded);
  // Recording works without a load() before it.
  store.record("main", geometry(0, 0, 800, 600));
  const Status saved = store.save();
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace hmr::host
