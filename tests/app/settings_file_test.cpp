/*
 * Checks where the settings file lies, what loading makes of damaged or odd files, and the exact
 * bytes and side effects of saving. Loading does not report errors: whatever cannot be read as one
 * JSON value becomes an empty object. Saving returns a Status whose text names the cause. Most
 * tests use a fixture that points APPDATA at a fresh temporary folder, while the path tests set
 * the variables themselves.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "identity.h"
#include "test_env.h"

namespace hmr::app {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Gives each test its own settings folder, which does not exist until store() or the test creates
// it.
class SettingsFileTest : public ::testing::Test {
 protected:
  TempDir appdata;
  // Uses appdata in its initialiser, so appdata has to be declared before it.
  ScopedEnv env{"APPDATA", appdata.path()};
  std::string dir() const { return appdata.path() + "/" + APP_IDENTIFIER; }
  std::string file() const { return dir() + "/settings.json"; }
  // The result of mkdir is ignored on purpose of reuse: a second call in the same test finds the
  // folder already there.
  void store(const std::string& text) {
    mkdir(dir().c_str(), 0700);
    testing::write_text(file(), text);
  }
};

TEST_F(SettingsFileTest, UnreadableOrInvalidFilesReadAsEmptyObject) {
  struct Case {
    const char* what;
    std::string text;
  };
  // One level more than the 127 that AnyJsonValueIsReturnedAsStored accepts, so the two tests fix
  // the nesting limit from both sides.
  std::string deep_128 = std::string(128, '[') + std::string(128, ']');
  const Case cases[] = {
      {"empty", ""},
      {"byte-order mark", "\xEF\xBB\xBF{\"lang\":\"de\"}"},
      {"invalid UTF-8", "{\"lang\":\"\xFF\"}"},
      {"second value", "{} {}"},
      {"syntax error", "{\"lang\":}"},
      {"nested 128 deep", deep_128},
  };
  for (const Case& c : cases) {
    store(c.text);
    EXPECT_EQ(load_settings(), json::object()) << c.what;
  }
  EXPECT_EQ(load_settings().dump(), "{}");
}

TEST_F(SettingsFileTest, MissingFileAndFolderReadAsEmptyObject) {
  // At this point not even the folder exists.
  EXPECT_EQ(load_settings(), json::object());
  mkdir(dir().c_str(), 0700);
  mkdir(file().c_str(), 0700);  // a folder where the file should be
  EXPECT_EQ(load_settings(), json::object());
}

TEST_F(SettingsFileTest, AnyJsonValueIsReturnedAsStored) {
  std::string deep_127 = std::string(127, '[') + std::string(127, ']');
  // Loading does not insist on an object, so callers must cope with 5 or null. Trailing newlines
  // are accepted, unlike the second value in "{} {}".
  const std::string texts[] = {"[1]", "5", "null", "\"x\"", "{\"a\":1}\n\n\n", deep_127};
  for (const std::string& text : texts) {
    store(text);
    EXPECT_EQ(load_settings(), json::parse(text)) << text;
  }
}

TEST_F(SettingsFileTest, WrittenFormIsExact) {
  struct Case {
    json value;
    std::string bytes;
  };
  // Keys come out sorted and indented by two spaces, empty containers stay on one line, and no
  // newline ends the file. Valid UTF-8 is written as it is, while the control character U+0001 is
  // escaped.
  const Case cases[] = {
      {json::parse(R"({"theme":"dark","lang":"de"})"), "{\n  \"lang\": \"de\",\n  \"theme\": \"dark\"\n}"},
      {json::parse(R"({"a":{}})"), "{\n  \"a\": {}\n}"},
      {json::parse(R"({"a":[]})"), "{\n  \"a\": []\n}"},
      {nullptr, "null"},
      {json::parse("{\"t\":\"\xC3\xBC\\u0001\"}"), "{\n  \"t\": \"\xC3\xBC\\u0001\"\n}"},
      {json::parse(R"({"i":1,"f":1.5,"v":[true,false]})"),
       "{\n  \"f\": 1.5,\n  \"i\": 1,\n  \"v\": [\n    true,\n    false\n  ]\n}"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(save_settings(c.value).ok());
    EXPECT_EQ(testing::read_text(file()), c.bytes);
    EXPECT_EQ(load_settings(), c.value);
  }
}

TEST_F(SettingsFileTest, CreatesMissingFolders) {
  // Overrides the fixture's APPDATA with a path whose last two levels are missing, so saving must
  // create three folders including its own.
  ScopedEnv nested{"APPDATA", appdata.path() + "/a/b"};
  ASSERT_TRUE(save_settings(json::object()).ok());
  EXPECT_EQ(testing::read_text(appdata.path() + "/a/b/" + APP_IDENTIFIER + "/settings.json"), "{}");
}

TEST_F(SettingsFileTest, FailuresGiveTextAndKeepTheOldFile) {
  // A file where the folder must be.
  testing::write_text(dir(), "not a folder");
  Status blocked = save_settings(json::object());
  ASSERT_FALSE(blocked.ok());
  // The folder's name is taken by a regular file, which the system reports as ENOTDIR, number 20
  // on Linux.
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
  // Clears the name so that store() can create the folder.
  std::remove(dir().c_str());

  store("{\"lang\":\"de\"}");
  if (geteuid() != 0) {  // root writes into read-only folders
    // Only the folder loses its write permission; settings.json stays writable. The save fails all
    // the same because it needs to create an entry in the folder.
    chmod(dir().c_str(), 0500);
    Status denied = save_settings(json::object());
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
    // Gives the permission back so that the folder can be changed again.
    chmod(dir().c_str(), 0700);
  }
  EXPECT_EQ(testing::read_text(file()), "{\"lang\":\"de\"}");
}

TEST_F(SettingsFileTest, SpecialFilesReadAsEmptyObjectWithoutWaitingAndStay) {
  mkdir(dir().c_str(), 0700);
  ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
  json loaded;
  // Opening a FIFO for reading normally blocks until a writer appears, which would freeze a start
  // that loads the settings.
  EXPECT_TRUE(testing::finishes_without_waiting_on(file(), [&] { loaded = load_settings(); }));
  EXPECT_EQ(loaded, json::object());
  // Nobody's FIFO is replaced by a save: the page learns why.
  Status saved = save_settings(json{{"lang", "de"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Invalid argument (os error 22)");
  struct stat st {};
  // lstat, so that the entry itself is examined.
  ASSERT_EQ(lstat(file().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A device behind a link: read as nothing, never written into or replaced.
  std::remove(file().c_str());
  // /dev/zero never reaches an end, so a loader that read until the end of the file would not
  // return.
  ASSERT_EQ(symlink("/dev/zero", file().c_str()), 0);
  EXPECT_EQ(load_settings(), json::object());
  EXPECT_FALSE(save_settings(json::object()).ok());
  // stat follows links, so this looks at the device and not at a link to it.
  ASSERT_EQ(stat("/dev/zero", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(SettingsFileTest, SaveWritesThroughALinkAndKeepsTheFilesMode) {
  // settings.json kept elsewhere (a dotfiles folder) and private to its owner.
  const std::string real = appdata.file("dotfiles/settings.json");
  mkdir(appdata.file("dotfiles").c_str(), 0700);
  testing::write_text(real, "{}");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  mkdir(dir().c_str(), 0700);
  // A relative target is resolved from the folder that holds the link, not from the working
  // folder, so saving has to do the same.
  ASSERT_EQ(symlink("../dotfiles/settings.json", file().c_str()), 0);

  ASSERT_TRUE(save_settings(json{{"lang", "de"}}).ok());
  struct stat st {};
  // lstat shows whether the link survived; a save that renamed a new file over it would leave a
  // regular file here.
  ASSERT_EQ(lstat(file().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testing::read_text(real), "{\n  \"lang\": \"de\"\n}");
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits. Should the save put a new file in
  // place, it must carry the 0600 over.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(load_settings(), json({{"lang", "de"}}));
}

TEST(SettingsPathTest, NoFolderMeansNoFileAndTheGermanText) {
  // With all three variables unset no folder can be derived: loading still gives an empty object,
  // but saving must fail.
  ScopedEnv appdata{"APPDATA", std::nullopt};
  ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv home{"HOME", std::nullopt};
  EXPECT_FALSE(settings_path().has_value());
  EXPECT_EQ(load_settings(), json::object());
  Status saved = save_settings(json::object());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "APPDATA ist nicht gesetzt");
}

TEST(SettingsPathTest, FolderRules) {
  // The order is an absolute APPDATA, then XDG_CONFIG_HOME, then .config under HOME. The inner
  // scopes limit each APPDATA value to its own check.
  ScopedEnv xdg{"XDG_CONFIG_HOME", "/xdg"};
  ScopedEnv home{"HOME", "/home/u"};
  {
    ScopedEnv appdata{"APPDATA", "/data"};
    EXPECT_EQ(*settings_path(), std::string("/data/") + APP_IDENTIFIER + "/settings.json");
  }
  {
    ScopedEnv appdata{"APPDATA", "relative"};  // never a path under the current folder
    EXPECT_EQ(*settings_path(), std::string("/xdg/") + APP_IDENTIFIER + "/settings.json");
  }
  ScopedEnv no_appdata{"APPDATA", std::nullopt};
  // Hides the /xdg value set above, which leaves HOME as the last choice.
  ScopedEnv no_xdg{"XDG_CONFIG_HOME", std::nullopt};
  EXPECT_EQ(*settings_path(), std::string("/home/u/.config/") + APP_IDENTIFIER + "/settings.json");
}

}  // namespace
}  // namespace hmr::app
