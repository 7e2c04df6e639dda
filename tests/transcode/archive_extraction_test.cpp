/*
 * Checks how ffmpeg is taken out of a downloaded Zip or tar.xz archive: which entry names are
 * selected, what is written and with what mode, and what is left after a failure. Most tests build
 * an archive with the fixtures, write it into a fresh folder, extract into that same folder and
 * compare the folder's names. The archive itself is therefore part of each expected set, and a
 * forgotten temporary file would show up as an extra name.
 */
#include "transcode/archive_extraction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "archive_fixtures.h"
#include "transcode_test_support.h"

namespace hmr::transcode {
namespace {

using testing::make_tar_xz;
using testing::make_zip;
using testing::read_text;
using testing::TempDir;
using testing::write_file;
using testing::ZipFixtureEntry;

TEST(SelectFfmpegFile, TakesTheProgramAndDllsOfABinFolder) {
  struct Case {
    std::string entry;
    std::optional<std::string> file;
  };
  // The name is what stands between "/bin/" and the next slash. So "top/bin/x.dll/bin/y.txt" gives
  // x.dll, while "top/bin/sub/x.dll" gives only "sub", which does not qualify. A slash is needed
  // before "bin", hence "/bin/ffmpeg" is taken and "bin/ffmpeg" is not. Backslashes count as
  // slashes, case matters, and a colon or a NUL rules a name out. The NUL row passes its length,
  // 14 + 1 + 4 = 19, because the string would otherwise end at the NUL.
  const std::vector<Case> cases = {
      {"top/bin/ffmpeg", "ffmpeg"},
      {"top\\bin\\ffmpeg", "ffmpeg"},
      {"/bin/ffmpeg", "ffmpeg"},
      {"top/bin/x.dll", "x.dll"},
      {"top/bin/x.dll/bin/y.txt", "x.dll"},
      {"top/bin/.dll", ".dll"},
      {"top/bin/ffprobe", std::nullopt},
      {"top/bin/other.exe", std::nullopt},
      {"top/lib/x.lib", std::nullopt},
      {"top/doc/readme.txt", std::nullopt},
      {"bin/ffmpeg", std::nullopt},
      {"top/bin/", std::nullopt},
      {"top/bin/sub/x.dll", std::nullopt},
      {"top/bin/FFMPEG", std::nullopt},
      {"top/bin/x.DLL", std::nullopt},
      {"top/BIN/ffmpeg", std::nullopt},
      {"top/bin/C:x.dll", std::nullopt},
      {"top/bin/..", std::nullopt},
      {std::string("top/bin/ffmpeg\0.dll", 19), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(select_ffmpeg_file(c.entry), c.file) << c.entry;
}

// Lists one level only; a set makes the comparison independent of the order in which the folder is
// read.
std::set<std::string> folder_names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename());
  }
  return names;
}

mode_t mode_of(const std::string& path) {
  // Zeroed first, so a file that is missing gives mode 0 and fails the comparison instead of
  // yielding random bits.
  struct stat st {};
  stat(path.c_str(), &st);
  // Drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  return st.st_mode & 07777;
}

// The number after the content is the Zip method, 0 for stored and 8 for deflated. Folders are
// dropped on writing, so a/bin/d.dll and b/bin/d.dll meet in one file and the later entry wins.
// The byte 0x81 in a name is read as code page 437, where it is "ü", and is written to disk as
// UTF-8.
TEST(ExtractFfmpeg, CopiesTheSelectedZipEntriesFlat) {
  TempDir dir;
  write_file(dir.file("download.zip"),
             make_zip({{"top/bin/ffmpeg", std::string(100000, 'f'), 8},
                       {"top/bin/x.dll", "dll", 0},
                       {"top/bin/other.exe", "exe"},
                       {"top/lib/x.lib", "lib"},
                       {"top\\bin\\y.dll", "y", 8},
                       {"a/bin/d.dll", "first", 0},
                       {"b/bin/d.dll", "second", 8},
                       {"top/bin/", ""},
                       {"top/bin/\x81.dll", "cp437", 0}}));
  ASSERT_TRUE(extract_ffmpeg(dir.file("download.zip"), dir.path()));
  EXPECT_EQ(folder_names(dir.path()), (std::set<std::string>{"download.zip", "ffmpeg", "x.dll",
                                                              "y.dll", "d.dll", "\xc3\xbc.dll"}));
  EXPECT_EQ(read_text(dir.file("ffmpeg")), std::string(100000, 'f'));
  EXPECT_EQ(read_text(dir.file("d.dll")), "second");
  EXPECT_EQ(mode_of(dir.file("ffmpeg")), 0755u);
  EXPECT_EQ(mode_of(dir.file("x.dll")), 0644u);
}

TEST(ExtractFfmpeg, ReadsZip64AndKeepsTheFirstPlaceOfARepeatedName) {
  TempDir dir;
  // The second "top/bin/ffmpeg" supplies the data; the bad entry after the
  // first place is only reached once ffmpeg has been written.
  write_file(dir.file("a.zip"), make_zip({{"top/bin/ffmpeg", "old", 0},
                                      {"top/readme", "r", 12},
                                      {"top/bin/ffmpeg", "new", 8}},
                                     true));
  auto result = extract_ffmpeg(dir.file("a.zip"), dir.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "unsupported Zip archive: Compression method not supported");
  // If the repeated name were handled at its last place, the unsupported readme would come first
  // and no ffmpeg would exist. If the first entry's data were used, it would read "old".
  EXPECT_EQ(read_text(dir.file("ffmpeg")), "new");
}

// Each archive begins with a good x.dll, so the failure comes after a file has already been
// written. Several of the bad entries lie outside a bin folder: they are not wanted, yet still
// fail the extraction.
TEST(ExtractFfmpeg, FailsWithTheReadersTextsAndLeavesNoDamagedFile) {
  struct Case {
    std::string label;
    std::vector<ZipFixtureEntry> entries;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"encrypted entry outside bin",
       {{"top/bin/x.dll", "x"}, {"top/readme.txt", "secret", 0, 0x0001}},
       "unsupported Zip archive: Password required to decrypt file"},
      {"bzip2 entry",
       {{"top/bin/x.dll", "x"}, {"top/bin/ffmpeg", "BZh9", 12}},
       "unsupported Zip archive: Compression method not supported"},
      {"lzma entry",
       {{"top/bin/x.dll", "x"}, {"doc", "x", 14}},
       "unsupported Zip archive: Compression method not supported"},
      {"damaged local header",
       {{"top/bin/x.dll", "x"}, {"top/bin/ffmpeg", "f", 0, 0, false, true}},
       "invalid Zip archive: Invalid local file header"},
      {"AES data without the mark",
       {{"top/bin/x.dll", "x"}, {"doc", "x", 0, 0, false, false, true}},
       "The password provided is incorrect"},
      {"CRC mismatch",
       {{"top/bin/x.dll", "x"}, {"top/bin/ffmpeg", std::string(20000, 'z'), 8, 0, true}},
       "Invalid checksum"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("download.zip"), make_zip(c.entries));
    auto result = extract_ffmpeg(dir.file("download.zip"), dir.path());
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label;
    // The earlier entry is complete; nothing else, no temporary file, stays.
    EXPECT_EQ(folder_names(dir.path()), (std::set<std::string>{"download.zip", "x.dll"}))
        << c.label;
  }
}

// Tells apart four cases: an empty file is no Zip at all, a missing file gives the system's error
// text, a valid Zip without entries succeeds although it brings no ffmpeg, and a cut Zip is
// invalid.
TEST(ExtractFfmpeg, ReportsBrokenAndMissingArchives) {
  TempDir dir;
  write_file(dir.file("empty.zip"), "");
  auto empty = extract_ffmpeg(dir.file("empty.zip"), dir.path());
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().starts_with("invalid Zip archive: ")) << empty.error();

  auto missing = extract_ffmpeg(dir.file("missing.zip"), dir.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  write_file(dir.file("none.zip"), make_zip({}));
  EXPECT_TRUE(extract_ffmpeg(dir.file("none.zip"), dir.path()));

  std::string zip = make_zip({{"top/bin/ffmpeg", "data", 8}});
  // The closing record of a Zip without a comment is 22 bytes, so cutting 30 removes it and part
  // of the directory before it.
  write_file(dir.file("cut.zip"), zip.substr(0, zip.size() - 30));
  auto cut = extract_ffmpeg(dir.file("cut.zip"), dir.path());
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("invalid Zip archive: ")) << cut.error();
  EXPECT_FALSE(testing::exists(dir.file("ffmpeg")));
}

// The link x.dll has a name that would be selected, but its type keeps it out: neither links nor
// folders are written.
TEST(ExtractFfmpeg, TakesTheProgramOutOfATarXzRelease) {
  TempDir dir;
  write_file(dir.file("download.tar.xz"),
             make_tar_xz({{"ffmpeg-n7.1-latest-linux64-lgpl-7.1/bin/ffmpeg", "ELF program"},
                          {"ffmpeg-n7.1-latest-linux64-lgpl-7.1/bin/ffprobe", "other"},
                          {"ffmpeg-n7.1-latest-linux64-lgpl-7.1/bin/x.dll", "/etc/passwd",
                           AE_IFLNK},
                          {"ffmpeg-n7.1-latest-linux64-lgpl-7.1/doc/bin/", "", AE_IFDIR}}));
  ASSERT_TRUE(extract_ffmpeg(dir.file("download.tar.xz"), dir.path()));
  EXPECT_EQ(folder_names(dir.path()), (std::set<std::string>{"download.tar.xz", "ffmpeg"}));
  EXPECT_EQ(read_text(dir.file("ffmpeg")), "ELF program");
  EXPECT_EQ(mode_of(dir.file("ffmpeg")), 0755u);

  // A damaged download never leaves a partial program behind.
  TempDir other;
  // Half of the compressed stream is kept, so the reader meets its end in the middle. The error
  // text is only required not to be empty.
  std::string archive = make_tar_xz({{"x/bin/ffmpeg", std::string(300000, 'p')}});
  write_file(other.file("download.tar.xz"), archive.substr(0, archive.size() / 2));
  auto damaged = extract_ffmpeg(other.file("download.tar.xz"), other.path());
  ASSERT_FALSE(damaged);
  EXPECT_FALSE(damaged.error().empty());
  EXPECT_EQ(folder_names(other.path()), (std::set<std::string>{"download.tar.xz"}));
}

// A broken release that would fill the disk is refused with a clear text,
// for both kinds of archive; what the bound stops is never written. A ZIP
// is judged whole before anything is written; a tar stream entry by entry,
// so the files before the refusal stay (as after any later failure).
TEST(ExtractFfmpeg, RefusesArchivesBeyondTheBounds) {
  using testing::TarFixtureEntry;
  // At most 4 entries and 65536 unpacked bytes; both limits still allow the exact value.
  const ArchiveBounds small{4, 64 * 1024};
  const std::string more_than_4 = "archive too large: more than 4 entries";
  const std::string more_than_64k = "archive too large: more than 65536 bytes unpacked";
  const std::string bin = "ffmpeg-n7.1-latest-lgpl-7.1/bin/";
  struct Case {
    std::string label;
    std::string archive;
    ArchiveBounds bounds;
    std::string error;
    // Usually only the archive remains; the tar cases that write ffmpeg before the refusal name it
    // as well.
    std::set<std::string> left = {"download"};
  };
  // Entries that are not selected count too, and so do folders: the first tar has five entries
  // with "doc/". Sizes are summed, 40000 + 1 + 40000 being over 65536. Stated sizes alone can
  // refuse a Zip, as with 70000 stated for one byte. They are not relied on either: the entry that
  // states 10 bytes and inflates to 100000 has to be stopped while unpacking. In the last tar the
  // unselected a.html uses up 40000 bytes, so ffmpeg crosses the limit and is not left behind.
  const std::vector<Case> cases = {
      {"zip, too many entries",
       make_zip({{bin + "ffmpeg", "f"}, {"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}), small,
       more_than_4},
      {"zip, a stated size beyond the bound (never read)",
       make_zip({{bin + "ffmpeg", "f"}, {"doc/big.html", "x", 0, 0, false, false, false, 70000}}),
       small, more_than_64k},
      {"zip, an entry that inflates to more than it states",
       make_zip({{bin + "ffmpeg", std::string(100000, 'f'), 8, 0, false, false, false, 10}}),
       small, more_than_64k},
      {"zip, stated sizes that add up beyond the bound",
       make_zip({{bin + "a.dll", std::string(40000, 'a'), 8}, {bin + "ffmpeg", "f"},
                 {"doc/b.html", std::string(40000, 'b'), 8}}),
       small, more_than_64k},
      {"zip, the default bounds: more than 10,000 entries",
       make_zip(std::vector<ZipFixtureEntry>(10001, ZipFixtureEntry{"doc/x", ""})), {},
       "archive too large: more than 10000 entries"},
      {"zip, the default bounds: 2 GiB stated",
       make_zip({{bin + "ffmpeg", "f", 0, 0, false, false, false, std::uint64_t{2} << 30}}, true),
       {}, "archive too large: more than 1024 MiB unpacked"},
      {"tar.xz, too many entries",
       make_tar_xz({{bin + "ffmpeg", "f"},
                    {"doc/", "", AE_IFDIR},
                    {"a", ""},
                    {"b", ""},
                    {"c", ""}}),
       small, more_than_4, {"download", "ffmpeg"}},
      {"tar.xz, an entry beyond the bound, not selected",
       make_tar_xz({{bin + "ffmpeg", "f"}, {"doc/big.html", std::string(70000, 'x')}}), small,
       more_than_64k, {"download", "ffmpeg"}},
      {"tar.xz, entries that add up beyond the bound",
       make_tar_xz(
           {{"doc/a.html", std::string(40000, 'a')}, {bin + "ffmpeg", std::string(40000, 'f')}}),
       small, more_than_64k},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The same name without an extension serves both kinds, so the kind has to be found from the
    // content.
    write_file(dir.file("download"), c.archive);
    auto result = extract_ffmpeg(dir.file("download"), dir.path(), c.bounds);
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label;
    EXPECT_EQ(folder_names(dir.path()), c.left) << c.label;
  }

  // Right at the bounds, all goes through.
  TempDir dir;
  // Four entries of 65533, 3, 0 and 0 bytes reach both limits exactly.
  write_file(dir.file("download"),
             make_zip({{bin + "ffmpeg", std::string(65536 - 3, 'f'), 8}, {"a", "abc"}, {"b", ""},
                       {"c", ""}}));
  ASSERT_TRUE(extract_ffmpeg(dir.file("download"), dir.path(), small));
  EXPECT_EQ(read_text(dir.file("ffmpeg")).size(), 65536u - 3);
}

}  // namespace
}  // namespace hmr::transcode
