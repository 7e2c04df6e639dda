// What a worker's jobs ask the program's memory budget for.
#include "media/decoding/worker_jobs.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "media/image/image_fixtures.h"

namespace hmr::media::decoding {
namespace {

double soft(std::uint32_t x, std::uint32_t y, int c) {
  return 0.5 + 0.4 * std::sin(x / 23.0 + c) * std::cos(y / 17.0 - c);
}

struct Asked {
  int asks = 0;
  DecodeCost cost;
};

Asked ask_of(JobKind kind, const std::string& path, std::uint32_t box) {
  Request request;
  request.id = 7;
  request.kind = kind;
  request.box = box;
  Asked asked;
  const FinalReply final = run_job(request, base::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
                                   [&asked](const DecodeCost& cost) {
                                     ++asked.asks;
                                     asked.cost = cost;
                                     return ok_status();
                                   });
  EXPECT_EQ(final.reply.kind, ReplyKind::kEncoded) << final.reply.bytes;
  return asked;
}

TEST(WorkerJobs, AReducedJpegAsksForWhatItsStripsHoldItsTimeByTheWholePicture) {
  // 2400 x 1600 shrunk into 600: decoded at 1/4, the result 600 x 400.
  const image::Image picture = image::testing::make_picture(2400, 1600, image::PixelLayout::kRgb8, soft);
  const std::string path = image::testing::write_temp_file("wide.jpg", image::testing::jpeg_bytes(picture));
  const std::uint64_t whole = 2400ull * 1600 * 3;
  for (const JobKind kind : {JobKind::kReduced, JobKind::kScreenImage}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const Asked asked = ask_of(kind, path, 600);
    EXPECT_EQ(asked.asks, 1);
    EXPECT_EQ(asked.cost.pixels, whole);
    EXPECT_GE(asked.cost.memory, kMinimumDecodeBytes);
    EXPECT_LT(asked.cost.memory, whole);
  }
  // A thumbnail asks as before.
  const Asked thumbnail = ask_of(JobKind::kThumbnail, path, 256);
  EXPECT_EQ(thumbnail.cost.memory, whole);
}

}  // namespace
}  // namespace hmr::media::decoding
