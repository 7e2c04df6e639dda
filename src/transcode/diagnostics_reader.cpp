/*
 * Turns FFmpeg's diagnostic stream into two results shared with the run: the input's duration and
 * the last lines. The reader loop passes each line to `handle_stderr_line`, which takes the two
 * locks one after the other, never both at once. `joined` takes the tail's lock itself, so its
 * caller must not hold it.
 */
#include "transcode/diagnostics_reader.h"

#include "transcode/line_reader.h"
#include "transcode/number_text.h"

namespace hmr::transcode {

std::string StderrTail::joined() {
  std::lock_guard guard(lock);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::optional<double> parse_ffmpeg_duration(std::string_view text) {
  text = text.substr(0, text.find(','));
  text = trim_white_space(text);
  double total = 0.0;
  while (true) {
    size_t colon = text.find(':');
    auto piece = parse_decimal_double(text.substr(0, colon));
    if (!piece) return std::nullopt;
    // Each piece is worth 60 of the one after it: 00:01:02.50 goes 0, 1, 62.5. One unreadable
    // piece makes the whole result none.
    total = total * 60 + *piece;
    if (colon == std::string_view::npos) return total;
    text.remove_prefix(colon + 1);
  }
}

void handle_stderr_line(const std::string& line, SharedDuration& duration, StderrTail& tail) {
  constexpr std::string_view kDurationPrefix = "Duration:";
  std::string_view rest = skip_leading_white_space(line);
  if (rest.starts_with(kDurationPrefix)) {
    std::lock_guard guard(duration.lock);
    // The first readable duration stays; one that failed to parse leaves this empty, so a later
    // line may still fill it.
    if (!duration.seconds) {
      duration.seconds = parse_ffmpeg_duration(rest.substr(kDurationPrefix.size()));
    }
  }
  std::lock_guard guard(tail.lock);
  tail.lines.push_back(line);
  if (tail.lines.size() > StderrTail::kMaxLines) tail.lines.pop_front();
}

void read_ffmpeg_stderr(base::UniqueFd pipe, std::shared_ptr<SharedDuration> duration,
                        std::shared_ptr<StderrTail> tail) {
  LineReader reader(pipe.get());
  std::string line;
  while (reader.next(line) == LineReader::Outcome::kLine) {
    // An ill-formed line ends the reading as the end of the stream would.
    if (!is_well_formed_utf8(line)) break;
    handle_stderr_line(line, *duration, *tail);
  }
  // Closing at once makes FFmpeg's further writes fail instead of filling
  // the pipe and stalling it.
  pipe.reset();
}

}  // namespace hmr::transcode
