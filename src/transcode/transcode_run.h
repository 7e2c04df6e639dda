// One conversion for `transcode_video`: a source video becomes an H.264/AAC
// MP4 in the converted-video cache, with "transcode-progress" events and
// cancellation through CANCEL_FLAGS. Runs on a blocking-pool thread, plus one
// standard-error reader thread per FFmpeg attempt.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/host_handle.h"
#include "transcode/cancel_registry.h"

namespace hmr::transcode {

// Tried in order: Debian's FFmpeg has the first, the static release builds
// the second.
inline constexpr std::array<const char*, 2> kTranscodeEncoders = {"libx264", "libopenh264"};

inline constexpr const char* kNotInstalledText = "FFmpeg ist nicht installiert";
inline constexpr const char* kCancelledText = "Abgebrochen";

// The FFmpeg arguments after the program name, for one encoder attempt.
std::vector<std::string> ffmpeg_arguments(const std::string& source,
                                          const std::string& partial_file,
                                          const std::string& encoder);

// The share done for one standard-output line: none unless the line is
// "out_time_us=<number>" and `duration` is known and positive; clamped to
// [0, 1]. Pure.
std::optional<double> progress_ratio(std::string_view line, std::optional<double> duration);

// True when an attempt's error text shows that FFmpeg lacks `encoder`
// altogether ("Unknown encoder '<encoder>'" on a line of its own, perhaps
// after FFmpeg's "[component @ address]" prefix). Pure.
bool is_missing_encoder_text(std::string_view text, std::string_view encoder);

// Sends "transcode-progress" {"path":..., "ratio":...} to every web view.
void emit_transcode_progress(const commands::HostHandle& host, const std::string& path,
                             double ratio);

// One FFmpeg run writing `partial_file`. Fails with the OS text of a failed
// start or wait, "Abgebrochen" when `flag` is set, or the last standard-error
// lines when FFmpeg exits non-zero.
Status run_ffmpeg_attempt(const commands::HostHandle& host, const std::string& ffmpeg,
                          const std::string& source, const std::string& partial_file,
                          const std::string& encoder, const CancelFlagRef& flag);

// The whole request: the converted file's path, or one error text.
Result<std::string> run_transcode(const commands::HostHandle& host, const std::string& path);

}  // namespace hmr::transcode
