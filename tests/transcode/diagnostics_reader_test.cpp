/*
 * Checks how FFmpeg's duration and decimal numbers are parsed, which bytes count as UTF-8, and
 * what the stderr reader keeps of a stream. The reader tests run the real function on its own
 * thread, fed through a pipe. It leaves its findings in two shared objects, which the tests look
 * at only after joining the thread. Most go through run_reader, which closes the write end so that
 * the reader sees the end of input; the test of ill-formed input builds its own pipe because there
 * the write end must stay open.
 */
#include "transcode/diagnostics_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <thread>

#include "transcode/line_reader.h"
#include "transcode/number_text.h"

namespace hmr::transcode {
namespace {

struct DurationCase {
  std::string text;  // what follows "Duration:"
  std::optional<double> seconds;
};

// Each colon multiplies what came before by 60, with no limit on the number of pieces: "1:2:3:4"
// is ((1 * 60 + 2) * 60 + 3) * 60 + 4 = 223384. White space around the whole value is accepted,
// but not inside it, and a comma ends the value.
TEST(ParseFfmpegDuration, ReadsHoursMinutesSecondsAndRefusesBadPieces) {
  const std::vector<DurationCase> cases = {
      {" 00:01:02.50, start: 0.000000, bitrate: 1411 kb/s", 62.5},
      {"00:00:10", 10},
      {"1:02", 62},
      {"12.5", 12.5},
      {"1:2:3:4", 223384},
      {" \t00:00:01.5 ", 1.5},
      {"\xe3\x80\x80" "5", 5},  // U+3000 is white space too
      {"+1:-0:5.", 3605},
      {"1e1", 10},
      {"00: 01:02", std::nullopt},
      {"00::05", std::nullopt},
      {"", std::nullopt},
      {" N/A, start: 0", std::nullopt},
      {"0x10", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
  };
  for (const DurationCase& c : cases) {
    EXPECT_EQ(parse_ffmpeg_duration(c.text), c.seconds) << "'" << c.text << "'";
  }
  // NaN is unequal even to itself, so it cannot go through the table's comparison.
  EXPECT_TRUE(std::isinf(*parse_ffmpeg_duration("inf")));
  EXPECT_TRUE(std::isnan(*parse_ffmpeg_duration("NaN")));
}

TEST(ParseDecimalDouble, FollowsTheStrictGrammarWithoutTheLocale) {
  EXPECT_EQ(parse_decimal_double("5"), 5);
  EXPECT_EQ(parse_decimal_double("5."), 5);
  EXPECT_EQ(parse_decimal_double(".5"), 0.5);
  EXPECT_EQ(parse_decimal_double("-2.5E-1"), -0.25);
  EXPECT_EQ(parse_decimal_double("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_decimal_double("1e-400"), 0.0);
  EXPECT_EQ(parse_decimal_double("-Infinity"), -std::numeric_limits<double>::infinity());
  // Out of range with more digits than a large exponent: the digits and the
  // exponent decide together whether it is infinity or zero.
  const std::string zeros(150000, '0');
  // 1 with 150000 zeros is 10^150000, and e-160000 brings it to 10^-10000, which is zero as a
  // double. The next two give 10^9999 and 10^10000, both infinite, the last one in spite of its
  // negative exponent.
  EXPECT_EQ(parse_decimal_double("1" + zeros + "e-160000"), 0.0);
  EXPECT_EQ(parse_decimal_double("0." + zeros + "1e160000"),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_decimal_double("1" + zeros + "e-140000"),
            std::numeric_limits<double>::infinity());
  // The exponent itself does not fit a 64-bit integer and must still count as hugely negative.
  EXPECT_EQ(parse_decimal_double("1e-99999999999999999999999"), 0.0);
  for (const char* bad : {"", "+", "-", "1.2.3", " 1", "1 ", "1,5", "nan(1)", "infin", "e5"}) {
    EXPECT_FALSE(parse_decimal_double(bad).has_value()) << bad;
  }
}

TEST(Utf8, ValidatesWellFormedSequencesOnly) {
  EXPECT_TRUE(is_well_formed_utf8("plain \xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80"));
  for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                          "\xe9t\xe9", "\xc3", "\x80", "\xf8\x88\x80\x80\x80"}) {
    EXPECT_FALSE(is_well_formed_utf8(bad)) << bad;
  }
}

// Runs the reader over `bytes` written into a pipe, as FFmpeg would.
struct ReaderRun {
  std::optional<double> duration;
  std::vector<std::string> tail;
};

// The reader thread takes over the read end, so only the write end is closed here. That close must
// come before the join: the reader waits for more input until it sees the end of the stream.
ReaderRun run_reader(const std::string& bytes) {
  int ends[2];
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  auto duration = std::make_shared<SharedDuration>();
  auto tail = std::make_shared<StderrTail>();
  std::thread reader(read_ffmpeg_stderr, base::UniqueFd(ends[0]), duration, tail);
  // Small writes so that lines and characters are split across reads.
  for (size_t pos = 0; pos < bytes.size(); pos += 3) {
    std::string_view piece = std::string_view(bytes).substr(pos, 3);
    if (write(ends[1], piece.data(), piece.size()) < 0) break;  // the reader has stopped
  }
  close(ends[1]);
  reader.join();
  return {duration->seconds, {tail->lines.begin(), tail->lines.end()}};
}

// The first three lines must not count: one has no number, one is a differently written tag, one
// has text before the word. The fourth gives 62.5, and the fifth comes too late to replace it.
TEST(ReadFfmpegStderr, KeepsTheFirstParsableDurationAndTheLastEightLines) {
  std::string stream = "  Duration: N/A, bitrate: N/A\n";
  stream += "    DURATION        : 00:00:09.00\n";
  stream += "x Duration: 00:00:08.00\n";
  stream += "\tDuration: 00:01:02.50, start: 0.000000, bitrate: 1411 kb/s\r\n";
  stream += "  Duration: 00:00:01.00\n";
  // Five lines are in the stream already, so the numbers match the line positions, and 13 to 20
  // are the last eight.
  for (int i = 6; i <= 20; ++i) stream += "line " + std::to_string(i) + "\n";
  ReaderRun run = run_reader(stream);
  EXPECT_EQ(run.duration, 62.5);
  std::vector<std::string> expected;
  for (int i = 13; i <= 20; ++i) expected.push_back("line " + std::to_string(i));
  EXPECT_EQ(run.tail, expected);
}

// Only a line feed ends a line, and one carriage return directly before it is dropped. A carriage
// return elsewhere stays, as in "mid\rdle", and so does the one on the unfinished last line.
TEST(ReadFfmpegStderr, SplitsLinesAsFfmpegWritesThem) {
  ReaderRun run = run_reader("a\r\n\n\r\n  \nmid\rdle\n\xc3\xa4\xc3\xa4\nlast\r");
  EXPECT_EQ(run.tail, (std::vector<std::string>{"a", "", "", "  ", "mid\rdle",
                                                 "\xc3\xa4\xc3\xa4", "last\r"}));
  EXPECT_FALSE(run.duration.has_value());

  ReaderRun empty = run_reader("");
  EXPECT_TRUE(empty.tail.empty());
  EXPECT_FALSE(empty.duration.has_value());
}

TEST(ReadFfmpegStderr, StopsAtTheFirstIllFormedLineAndClosesThePipe) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  auto duration = std::make_shared<SharedDuration>();
  auto tail = std::make_shared<StderrTail>();
  std::thread reader(read_ffmpeg_stderr, base::UniqueFd(ends[0]), duration, tail);
  std::string before = "title : Caf\xe9\nDuration: 00:00:05.00\n";
  ASSERT_EQ(write(ends[1], "first\n", 6), 6);
  // Both lines go out in a single write: the reader closes its end at the bad line, and a separate
  // write for the second could come too late.
  ASSERT_EQ(write(ends[1], before.data(), before.size()), static_cast<ssize_t>(before.size()));
  reader.join();  // ends without the write end being closed
  EXPECT_EQ(std::vector<std::string>(tail->lines.begin(), tail->lines.end()),
            std::vector<std::string>{"first"});
  EXPECT_FALSE(duration->seconds.has_value());
  // The read end is closed: a further write fails instead of waiting.
  signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored the write returns an error; by default the signal would end the test
  // program.
  EXPECT_EQ(write(ends[1], "x\n", 2), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
}

TEST(StderrTail, JoinsWithLineFeedsBetweenEntries) {
  StderrTail tail;
  EXPECT_EQ(tail.joined(), "");
  // Empty entries count too: three entries give two line feeds.
  tail.lines = {"", "b", ""};
  EXPECT_EQ(tail.joined(), "\nb\n");
}

}  // namespace
}  // namespace hmr::transcode
