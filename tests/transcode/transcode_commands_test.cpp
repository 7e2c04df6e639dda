/*
 * Runs the transcode_video command from its JSON arguments to its answer: first two bad calls with
 * their exact error texts, then a conversion by a shell script acting as ffmpeg in a temporary
 * application folder. The answer is the path of the converted file, which the test reads back.
 */
#include "transcode/transcode_commands.h"

#include <gtest/gtest.h>

#include "transcode_test_support.h"

namespace hmr::transcode {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

commands::CommandCall call_with(json args) {
  commands::CommandCall call;
  call.name = "transcode_video";
  call.args = std::move(args);
  return call;
}

TEST(TranscodeVideoCommand, TakesAPathStringAndAnswersWithTheConvertedFile) {
  // These two calls carry no host, so the arguments have to be checked before one is needed.
  auto missing = transcode_video_command(call_with(json::object()));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "command transcode_video missing required key path");
  auto mistyped = transcode_video_command(call_with({{"path", 5}}));
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(mistyped.error(),
            "invalid args `path` for command `transcode_video`: invalid type: integer `5`, "
            "expected a string");

  TempDir root;
  ScopedEnv local("LOCALAPPDATA", root.file("local"));
  // The loop leaves the last argument in $last, which is the output path.
  write_file(root.file("local/com.tarqel-software.halvenmoor/ffmpeg/ffmpeg"),
             "#!/bin/sh\nfor last; do :; done\necho mp4 > \"$last\"\n", 0755);
  write_file(root.file("in.mov"), "source");
  auto [recorder, handle] = testing::make_recording_host();
  auto call = call_with({{"path", root.file("in.mov")}});
  call.host = handle;
  auto converted = transcode_video_command(call);
  ASSERT_TRUE(converted) << converted.error();
  ASSERT_TRUE(converted->is_string());
  EXPECT_EQ(testing::read_text(converted->get<std::string>()), "mp4\n");
}

}  // namespace
}  // namespace hmr::transcode
