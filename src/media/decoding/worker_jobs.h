// The decoding worker's jobs: each a thin adapter from a request and the
// descriptor beside it to the codec functions the program used to call
// itself, and from their result to the final reply. Runs in the worker
// process only, on its one thread.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "base/unique_fd.h"
#include "media/decoding/decoder_wire.h"

namespace hmr::media::decoding {

// What decoding a picture costs: the memory it is estimated to need and the
// size of its pixels, which its CPU time goes by.
struct DecodeCost {
  std::uint64_t memory = 0;
  std::uint64_t pixels = 0;
};

// Asks the program for the memory and waits for its go, after which the job
// has the CPU time its pixels may take too. A failure (the program has gone,
// or answered something else) ends the job.
using BudgetAsk = std::function<Status(const DecodeCost& cost)>;

// The floor of what a decode reserves: the decoder's own tables and buffers.
inline constexpr std::uint64_t kMinimumDecodeBytes = 8ull << 20;

// The cost of decoding the picture `header` describes: its pixels (at most
// the decode limit, which refuses more before allocating), and as memory
// those times `copies` (an upright copy, a PNG being written), at least the
// floor.
DecodeCost decode_cost(const image::ImageHeader& header, int copies);

struct FinalReply {
  Reply reply;
  base::UniqueFd memfd;  // the sealed result when reply.in_memfd
};

// The final reply to `request` (kFailed with the codec's text on failure;
// an exception inside becomes kImageUnreadableText). `input` is the file,
// or the memfd of the bytes. std::bad_alloc goes on: a job that reached the
// address-space limit ends the worker, as any other limit does, so that the
// program remembers its file.
FinalReply run_job(const Request& request, base::UniqueFd input, const BudgetAsk& ask_budget);

// The entry for file `index` of a kHeaders request: its header, or the
// failure (an exception inside becomes kImageUnreadableText, but for
// std::bad_alloc, as above).
HeaderEntry read_header_job(const Request& request, std::size_t index, base::UniqueFd file);

}  // namespace hmr::media::decoding
