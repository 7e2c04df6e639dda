/*
 * Tests the FFmpeg installation from release feed to installed program, without leaving the
 * machine. The first tests cover small helpers: size header, progress timing, checksum list. The
 * rest share one local HTTPS server: a test writes files into the server's folder, describes them
 * in a feed, and calls install_ffmpeg with a config that points there. The first part of a URL's
 * path selects how the server answers, for example with a redirect, a status code or a cut
 * transfer. Server and keys live for the whole suite, while the install folder, environment and
 * config are new for each test.
 */
#include "transcode/ffmpeg_install.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include "archive_fixtures.h"
#include "transcode/child_process.h"
#include "transcode/ffmpeg_locator.h"
#include "transcode/line_reader.h"
#include "transcode/release_selection.h"
#include "transcode_test_support.h"

namespace hmr::transcode {
namespace {

using std::chrono::milliseconds;
using testing::exists;
using testing::make_recording_host;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// 0 stands for an unknown size and is the answer to anything unusable, including a missing header
// and a number one above the 64-bit maximum. Surrounding white space, leading zeros and a single
// plus sign are accepted.
TEST(ParseContentLength, ReadsPlainDecimalSizesOnly) {
  struct Case {
    std::optional<std::string> value;
    uint64_t total;
  };
  const std::vector<Case> cases = {
      {" 75", 75}, {"+75", 75}, {"\t0042 ", 42}, {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 0}, {"-1", 0}, {"abc", 0}, {"", 0}, {"+", 0}, {"1 2", 0},
      {"++1", 0}, {"0x10", 0}, {std::nullopt, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_content_length(c.value), c.total) << c.value.value_or("(none)");
  }
}

// A report moves the mark to its own time, a refusal leaves it alone. After the report at 201 the
// next is due past 401, so 401 is refused and 402 accepted, whatever was asked at 350. A clock
// reading from before the mark, here 100, is simply not due, and 603 is 201 after 402.
TEST(ProgressMark, IsDueOnlyStrictlyAfter200MillisecondsAndMoves) {
  const auto start = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
  ProgressMark mark(start);
  struct Step {
    int at_ms;
    bool due;
  };
  const std::vector<Step> steps = {
      {0, false}, {200, false}, {201, true}, {350, false}, {401, false},
      {402, true}, {100, false}, {603, true},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(mark.due(start + milliseconds(step.at_ms)), step.due) << step.at_ms;
  }
}

// The first line's name merely begins with the wanted one and must not match. The second shows
// what is tolerated: the "*" before the name, a carriage return at the end, and capital digits,
// which come back in lower case.
TEST(FindPublishedSha256, MatchesTheExactFileName) {
  const std::string a(64, 'a'), b(64, 'B'), c(64, 'c');
  const std::string list = a + "  ffmpeg-x.tar.xz.sig\n" + b + " *ffmpeg-x.tar.xz\r\n" + c +
                           "  other.tar.xz\nnot a line\n";
  EXPECT_EQ(find_published_sha256(list, "ffmpeg-x.tar.xz"), std::string(64, 'b'));
  EXPECT_EQ(find_published_sha256(list, "other.tar.xz"), c);
  EXPECT_FALSE(find_published_sha256(list, "ffmpeg"));
  EXPECT_FALSE(find_published_sha256("", "other.tar.xz"));
}

// Gives 64 lower-case digits, the form used in checksum lists; "%02x" keeps the leading zero of
// small bytes.
std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// One HTTPS server on 127.0.0.1 for the whole suite, with a CA made now.
class OfflineInstall : public ::testing::Test {
 protected:
  // Each early return leaves port_ empty, and SetUp then skips the tests instead of failing them
  // on machines without the tools.
  static void SetUpTestSuite() {
    if (access("/usr/bin/python3", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0) return;
    keys_ = new TempDir();
    std::string make = std::string("/bin/sh '") + HMR_TRANSCODE_TEST_DIR +
                       "/make_test_certificates.sh' '" + keys_->path() + "'";
    if (std::system(make.c_str()) != 0) return;
    std::filesystem::create_directories(keys_->file("root"));
    auto started = ChildProcess::start(
        "/usr/bin/python3",
        {std::string(HMR_TRANSCODE_TEST_DIR) + "/https_test_server.py", keys_->file("root"),
         keys_->file("server.pem"), keys_->file("server.key")});
    if (!started) return;
    server_ = new ChildProcess(std::move(started).value());
    // The server's first output line is taken as its port. Waiting for it also keeps the tests
    // from starting before the server has announced itself.
    LineReader lines(server_->stdout_pipe().get());
    std::string port;
    if (lines.next(port) == LineReader::Outcome::kLine) port_ = port;
  }
  static void TearDownTestSuite() {
    // The server goes first, since its root folder lies inside the directory deleted next. After
    // an early return in the set-up either pointer may be null, which delete accepts.
    delete server_;  // killed and reaped
    delete keys_;
    server_ = nullptr;
    keys_ = nullptr;
  }

  // Both fallback addresses answer 404 unless a test changes them, so an installation cannot
  // succeed by way of the fallback unnoticed.
  void SetUp() override {
    if (port_.empty()) GTEST_SKIP() << "no local HTTPS server (python3, openssl)";
    config_.http.ca_file = keys_->file("ca.pem");
    config_.release_feed_url = url("/files/feed.json");
    config_.fallback_archive_url = url("/status/404");
    config_.fallback_checksums_url = url("/status/404");
  }

  static std::string url(const std::string& path) { return "https://127.0.0.1:" + port_ + path; }
  // The folder is shared by the whole suite, so a file stays there for later tests until one of
  // the same name replaces it.
  static void serve(const std::string& name, const std::string& bytes) {
    write_file(keys_->file("root/" + name), bytes);
  }
  // `more` is pasted as raw JSON behind the closing quote of the URL, so it has to bring its own
  // leading comma, as digest_of does.
  static std::string asset(const std::string& name, const std::string& path,
                           const std::string& more = "") {
    return R"({"name":")" + name + R"(","browser_download_url":")" + url(path) + "\"" + more + "}";
  }
  // Replaces the feed of the previous call, so a test can change it between two installations.
  static void serve_feed(const std::vector<std::string>& assets) {
    std::string text = R"({"assets":[)";
    for (size_t i = 0; i < assets.size(); ++i) text += (i ? "," : "") + assets[i];
    serve("feed.json", text + "]}");
  }
  // An asset with this field needs no checksum list: the tests that use it offer none and still
  // get to the download.
  static std::string digest_of(const std::string& bytes) {
    return R"(,"digest":"sha256:)" + sha256_hex(bytes) + "\"";
  }

  std::string install_dir() const { return local_.file("com.tarqel-software.halvenmoor/ffmpeg"); }
  // The archive files left in the FFmpeg folder.
  std::vector<std::string> downloads() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // The error code turns a folder that does not exist yet into an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(install_dir(), ignored)) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("download")) names.push_back(name);
    }
    return names;
  }
  // Also checks that nothing but progress events was sent, so it suits only tests where that
  // holds.
  std::vector<std::pair<uint64_t, uint64_t>> progress(testing::RecordingHost& recorder) {
    std::vector<std::pair<uint64_t, uint64_t>> events;
    for (const auto& event : recorder.events()) {
      EXPECT_EQ(event.name, "ffmpeg-progress");
      events.emplace_back(event.payload["received"].get<uint64_t>(),
                          event.payload["total"].get<uint64_t>());
    }
    return events;
  }

  static inline TempDir* keys_ = nullptr;
  static inline ChildProcess* server_ = nullptr;
  static inline std::string port_;
  // The checksum lists must name the archive exactly like this, even where its URL ends in a
  // different file name.
  const std::string release_name_ = "ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz";
  // Members are built in the order of declaration: local_ has to come before local_env_, which
  // reads its path.
  TempDir local_;
  ScopedEnv local_env_{"LOCALAPPDATA", local_.path()};
  ScopedEnv path_env_{"PATH", std::nullopt};
  InstallConfig config_;
};

TEST_F(OfflineInstall, InstallsTheNewestStaticBuildThroughARedirect) {
  std::string archive = testing::make_tar_xz(
      {{"ffmpeg-n7.1-latest-linux64-lgpl-7.1/bin/ffmpeg", "#!/bin/sh\necho installed\n"},
       {"ffmpeg-n7.1-latest-linux64-lgpl-7.1/bin/ffprobe", "other"}});
  serve("a71.tar.xz", archive);
  // The list has a line for the older build too, with a wrong sum, so the right line must be found
  // by name.
  serve("checksums.sha256", std::string(64, '0') +
                                "  ffmpeg-n6.1-latest-linux64-lgpl-6.1.tar.xz\n" +
                                sha256_hex(archive) + "  " + release_name_ + "\n");
  // Neither the 6.1 archive nor the shared build is on the server: choosing one of them would make
  // the download fail. Archive and checksum list are both reached through a redirect.
  serve_feed({asset("ffmpeg-n6.1-latest-linux64-lgpl-6.1.tar.xz", "/files/a61.tar.xz"),
              asset(release_name_, "/redirect/a71.tar.xz"),
              asset("ffmpeg-n7.1-latest-linux64-lgpl-shared-7.1.tar.xz", "/files/shared.tar.xz"),
              asset("checksums.sha256", "/redirect/checksums.sha256")});
  // A proxy in the environment is never used.
  ScopedEnv proxy("https_proxy", "http://127.0.0.1:1");
  ScopedEnv all_proxy("ALL_PROXY", "http://127.0.0.1:1");
  auto [recorder, host] = make_recording_host();

  Status installed = install_ffmpeg(host, config_);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_text(install_dir() + "/ffmpeg"), "#!/bin/sh\necho installed\n");
  struct stat st {};
  ASSERT_EQ(stat((install_dir() + "/ffmpeg").c_str(), &st), 0);
  // The mode is set by the installation or taken from the archive, whose entries carry 0755 as
  // well; the program must be executable either way.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(downloads(), std::vector<std::string>{});
  EXPECT_FALSE(exists(install_dir() + "/ffprobe"));
  EXPECT_EQ(find_ffmpeg(), install_dir() + "/ffmpeg");
  auto events = progress(*recorder);
  ASSERT_FALSE(events.empty());
  // The last event reports the full size as both received and total.
  EXPECT_EQ(events.back(), std::make_pair(uint64_t(archive.size()), uint64_t(archive.size())));
  // Compares the text as well, which fixes the order of the keys and plain whole numbers.
  EXPECT_EQ(base::dump_compact(recorder->events().back().payload),
            "{\"received\":" + std::to_string(archive.size()) + ",\"total\":" +
                std::to_string(archive.size()) + "}");
}

TEST_F(OfflineInstall, AChecksumMismatchInstallsNothing) {
  std::string archive = testing::make_tar_xz({{"x/bin/ffmpeg", "tampered"}});
  serve("bad.tar.xz", archive);
  // The line names the right file, so the failure comes from comparing the sums, not from a
  // missing entry.
  serve("bad-sums", std::string(64, 'e') + "  " + release_name_ + "\n");
  serve_feed({asset(release_name_, "/files/bad.tar.xz"),
              asset("checksums.sha256", "/files/bad-sums")});
  auto [recorder, host] = make_recording_host();
  Status installed = install_ffmpeg(host, config_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "Pruefsumme des Downloads stimmt nicht");
  EXPECT_FALSE(exists(install_dir() + "/ffmpeg"));
  EXPECT_EQ(downloads(), std::vector<std::string>{});
}

// Two ways to have no checksum: no list in the feed at all, and a list without a line for this
// archive. Both must give the same message, and the absence of events shows that no download
// reported progress.
TEST_F(OfflineInstall, NoPublishedChecksumStopsBeforeTheDownload) {
  serve("plain.tar.xz", testing::make_tar_xz({{"x/bin/ffmpeg", "program"}}));
  serve("sums-for-others", std::string(64, 'e') + "  other.tar.xz\n");
  auto [recorder, host] = make_recording_host();
  for (const auto& assets :
       {std::vector<std::string>{asset(release_name_, "/files/plain.tar.xz")},
        std::vector<std::string>{asset(release_name_, "/files/plain.tar.xz"),
                                 asset("checksums.sha256", "/files/sums-for-others")}}) {
    serve_feed(assets);
    Status installed = install_ffmpeg(host, config_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Keine Pruefsumme fuer den Download gefunden");
  }
  EXPECT_TRUE(recorder->events().empty());
  EXPECT_FALSE(exists(install_dir() + "/ffmpeg"));
  EXPECT_TRUE(exists(install_dir()));  // the folder is made first
}

TEST_F(OfflineInstall, FailedFeedAndChecksumRequestsAnswerWithTheClientsText) {
  serve("plain.tar.xz", testing::make_tar_xz({{"x/bin/ffmpeg", "program"}}));
  serve("sums-for-others", std::string(64, 'e') + "  other.tar.xz\n");
  auto [recorder, host_handle] = make_recording_host();
  commands::HostHandle host = host_handle;  // a lambda may capture it
  // Reads config_ anew on each call, so the changes made between the checks below take effect.
  auto install_error = [&] {
    Status installed = install_ffmpeg(host, config_);
    return installed ? std::string("installed") : installed.error();
  };

  // The feed is read, its checksum list is not.
  serve_feed({asset(release_name_, "/files/plain.tar.xz"),
              asset("checksums.sha256", "/status/500")});
  // The feed worked, so the text is that of the failed list request.
  EXPECT_EQ(install_error(), url("/status/500") + ": status code 500");

  // No feed: the fallback's checksum list fails too, or has no line for it.
  config_.release_feed_url = url("/status/403");
  // Feed and fallback list both fail here, and the later failure is the one reported.
  EXPECT_EQ(install_error(), url("/status/404") + ": status code 404");
  config_.fallback_checksums_url = url("/files/sums-for-others");
  // Now the fallback list arrives but lacks the archive, so the feed's own failure is reported
  // instead of a missing checksum.
  EXPECT_EQ(install_error(), url("/status/403") + ": status code 403");

  // Offline: nothing answers at all.
  config_.release_feed_url = "https://127.0.0.1:1/feed.json";
  config_.fallback_checksums_url = "https://127.0.0.1:1/checksums.sha256";
  std::string offline = install_error();
  EXPECT_NE(offline, "Keine Pruefsumme fuer den Download gefunden");
  // The wording for a refused connection is left open; only the address has to appear in it.
  EXPECT_NE(offline.find("127.0.0.1"), std::string::npos) << offline;

  EXPECT_TRUE(recorder->events().empty());
  EXPECT_FALSE(exists(install_dir() + "/ffmpeg"));
}

// The file name to look up in the checksum list can only come from the archive's URL here, so the
// list names "fallback.tar.xz".
TEST_F(OfflineInstall, AFailedFeedFallsBackToTheFixedArchive) {
  std::string archive = testing::make_tar_xz({{"ffmpeg-master/bin/ffmpeg", "fallback"}});
  serve("fallback.tar.xz", archive);
  serve("fallback-sums", sha256_hex(archive) + "  fallback.tar.xz\n");
  config_.release_feed_url = url("/status/403");
  config_.fallback_archive_url = url("/files/fallback.tar.xz");
  config_.fallback_checksums_url = url("/files/fallback-sums");
  auto [recorder, host] = make_recording_host();
  Status installed = install_ffmpeg(host, config_);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_text(install_dir() + "/ffmpeg"), "fallback");

  // An untrusted certificate on the feed counts as a failed feed too.
  config_.http.ca_file = keys_->file("other-ca.pem");
  EXPECT_EQ(select_release_archive(config_).url, config_.fallback_archive_url);
}

// The assets carry their digest, so no checksum request is made and the first thing to fail is the
// archive itself: missing behind a redirect, cut off midway, then stalled.
TEST_F(OfflineInstall, ReportsDownloadFailuresWithTheClientsText) {
  std::string archive = testing::make_tar_xz({{"x/bin/ffmpeg", std::string(400000, 'p')}});
  serve("big.tar.xz", archive);
  auto [recorder, host] = make_recording_host();

  serve_feed({asset(release_name_, "/redirect/missing.tar.xz", digest_of(archive))});
  Status missing = install_ffmpeg(host, config_);
  ASSERT_FALSE(missing);
  // The text names the address that failed first and the one originally asked for after it.
  EXPECT_EQ(missing.error(), url("/files/missing.tar.xz") + ": status code 404 (redirected from " +
                                 url("/redirect/missing.tar.xz") + ")");
  EXPECT_EQ(downloads(), std::vector<std::string>{});
  EXPECT_TRUE(recorder->events().empty());

  serve_feed({asset(release_name_, "/cut/big.tar.xz", digest_of(archive))});
  Status cut = install_ffmpeg(host, config_);
  ASSERT_FALSE(cut);
  EXPECT_FALSE(cut.error().empty());
  // Each installation has a file of its own, so a cut one leaves nothing behind.
  EXPECT_EQ(downloads(), std::vector<std::string>{});
  EXPECT_FALSE(exists(install_dir() + "/ffmpeg"));

  // One second keeps the test short. The expected text is libcurl's for a transfer that stays
  // below its lowest speed.
  config_.http.stall_timeout_seconds = 1;
  serve_feed({asset(release_name_, "/stall/big.tar.xz", digest_of(archive))});
  Status stalled = install_ffmpeg(host, config_);
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(stalled.error().starts_with("Operation too slow")) << stalled.error();
}

// The digest is that of no bytes at all, so the checksum matches and the failure comes from
// extracting. The URL ends in ".zip" while the asset's name ends in ".tar.xz", and the expected
// error is the Zip one.
TEST_F(OfflineInstall, AnEmptyArchiveSendsOneEventAndFailsToExtract) {
  serve("empty.zip", "");
  serve_feed({asset(release_name_, "/files/empty.zip", digest_of(""))});
  auto [recorder, host] = make_recording_host();
  Status installed = install_ffmpeg(host, config_);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("invalid Zip archive: ")) << installed.error();
  // A download without any data still sends its final event, with both numbers 0.
  EXPECT_EQ(progress(*recorder), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}}));
  EXPECT_EQ(downloads(), std::vector<std::string>{});
}

TEST_F(OfflineInstall, AnArchiveWithoutTheProgramFailsUnlessOneIsInstalled) {
  std::string archive = testing::make_tar_xz({{"x/bin/ffprobe", "not it"}});
  serve("noprogram.tar.xz", archive);
  serve_feed({asset(release_name_, "/files/noprogram.tar.xz", digest_of(archive))});
  auto [recorder, host] = make_recording_host();
  Status first = install_ffmpeg(host, config_);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "ffmpeg fehlt im Download");

  // The same archive now succeeds: what counts after extraction is that the program is in the
  // folder, not that this archive supplied it. An earlier copy is enough.
  write_file(install_dir() + "/ffmpeg", "earlier copy", 0755);
  EXPECT_TRUE(install_ffmpeg(host, config_));
}

TEST_F(OfflineInstall, ProgressEventsFollowTheInjectedClock) {
  // Data that does not compress, so that the download comes in many chunks.
  std::string noise(600'000, '\0');
  // A fixed seed gives the same bytes on each run. The top byte is used because the low bits of
  // such a generator repeat quickly.
  uint32_t state = 12345;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
  std::string archive = testing::make_tar_xz({{"x/bin/ffmpeg", noise}});
  serve("clock.tar.xz", archive);
  serve_feed({asset(release_name_, "/files/clock.tar.xz", digest_of(archive))});
  // Every reading of the clock is 150 ms after the one before.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  config_.clock = [now] { return *now += milliseconds(150); };
  auto [recorder, host] = make_recording_host();
  ASSERT_TRUE(install_ffmpeg(host, config_));
  auto events = progress(*recorder);
  ASSERT_GE(events.size(), 3u);
  // Each chunk advances the clock by 150 ms, so at most every second chunk
  // reports, and the final event always comes.
  EXPECT_EQ(events.back().first, archive.size());
  // The final event is left out of the comparison, since it may repeat the amount the last chunk
  // reported.
  for (size_t i = 1; i + 1 < events.size(); ++i) EXPECT_LT(events[i - 1].first, events[i].first);
}

// The second installation runs inside the first one's event callback, which gives a fixed order
// without threads or waiting. If both used one file name, the second would remove or overwrite the
// archive the first still has to extract.
TEST_F(OfflineInstall, TwoInstallationsAtOnceEachKeepTheirOwnDownload) {
  // Two instances install into the same folder: the second runs from start to
  // end while the first has its archive on disk, downloaded but not extracted.
  std::string archive = testing::make_tar_xz({{"x/bin/ffmpeg", "#!/bin/sh\n"}});
  serve("both.tar.xz", archive);
  serve_feed({asset(release_name_, "/files/both.tar.xz", digest_of(archive))});
  auto [first_recorder, first_host] = make_recording_host();
  auto [second_recorder, second_host_handle] = make_recording_host();
  commands::HostHandle second_host = second_host_handle;  // a lambda may capture it
  std::optional<Status> second;
  first_recorder->on_event = [&](const testing::RecordedEvent& event) {
    // Waits for the event with the full size. The check of `second` keeps a repeated final event
    // from starting another installation.
    if (second || event.payload["received"] != archive.size()) return;
    second = install_ffmpeg(second_host, config_);
  };
  Status first = install_ffmpeg(first_host, config_);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(*second) << second->error();
  EXPECT_TRUE(first) << first.error();
  EXPECT_EQ(read_text(install_dir() + "/ffmpeg"), "#!/bin/sh\n");
  EXPECT_EQ(downloads(), std::vector<std::string>{});
}

// Following a redirect is fine as long as it stays on HTTPS, as the last request shows.
TEST_F(OfflineInstall, TheClientRefusesPlainHttpRedirects) {
  serve("a.txt", "text");
  auto redirected = http_get_text(url("/http-redirect/a.txt"), config_.http, 100);
  ASSERT_FALSE(redirected);
  EXPECT_NE(redirected.error().find("Protocol \"http\" not supported"), std::string::npos)
      << redirected.error();
  // The limit is 3 bytes and the file has 4: a text that is too long is an error, not cut to fit.
  auto capped = http_get_text(url("/files/a.txt"), config_.http, 3);
  EXPECT_FALSE(capped);
  auto fine = http_get_text(url("/redirect/a.txt"), config_.http, 100);
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ(*fine, "text");
}

}  // namespace
}  // namespace hmr::transcode
