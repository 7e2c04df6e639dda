// What FFmpeg writes to its two pipes, on arbitrary bytes: standard error
// through the diagnostics reader (lines, UTF-8 checks, the "Duration:" value,
// the tail of 8 lines), and standard output's progress lines against the
// duration found. Every number our float reader accepts must be the value the
// C library reads from the same text.
#include <locale.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "transcode/diagnostics_reader.h"
#include "transcode/line_reader.h"
#include "transcode/number_text.h"
#include "transcode/transcode_run.h"

namespace {

hmr::base::UniqueFd file_of(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fuzz-ffmpeg", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
  if (lseek(fd, 0, SEEK_SET) != 0) __builtin_trap();
  return hmr::base::UniqueFd(fd);
}

// Our reader against strtod in the C locale, where ours accepts the text.
void check_number(const std::string& text) {
  const std::optional<double> ours = hmr::transcode::parse_decimal_double(text);
  if (!ours || std::isnan(*ours)) return;
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  char* end = nullptr;
  const double theirs = strtod_l(text.c_str(), &end, c_locale);
  if (end != text.c_str() + text.size() || std::memcmp(&theirs, &*ours, sizeof theirs) != 0) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hmr::transcode;
  auto duration = std::make_shared<SharedDuration>();
  auto tail = std::make_shared<StderrTail>();
  read_ffmpeg_stderr(file_of(data, size), duration, tail);
  if (tail->lines.size() > StderrTail::kMaxLines) __builtin_trap();
  (void)tail->joined();

  hmr::base::UniqueFd progress = file_of(data, size);
  LineReader lines(progress.get());
  std::string line;
  while (lines.next(line) == LineReader::Outcome::kLine) {
    if (line.find('\n') != std::string::npos) __builtin_trap();
    check_number(line);
    if (!is_well_formed_utf8(line)) continue;
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.size() > line.size()) __builtin_trap();
    (void)parse_ffmpeg_duration(line);
    if (auto ratio = progress_ratio(line, duration->seconds); ratio && !(*ratio >= 0 && *ratio <= 1)) {
      __builtin_trap();
    }
  }
  return 0;
}
