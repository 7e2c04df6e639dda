#include "media/decoding/worker_loop.h"

#include <utility>

#include "base/allocator.h"
#include "media/decoding/decoder_channel.h"
#include "media/decoding/decoder_wire.h"
#include "media/decoding/worker_jobs.h"
#include "media/decoding/worker_limits.h"

namespace hmr::media::decoding {
namespace {

constexpr int kClosed = 0;
constexpr int kNotTheProtocol = 2;

// kNeedBudget, then the program's kGo for the same job.
Status ask_for_budget(int socket, std::uint32_t id, std::uint64_t bytes) {
  Reply ask;
  ask.id = id;
  ask.kind = ReplyKind::kNeedBudget;
  ask.need_bytes = bytes;
  Status sent = send_frame(socket, encode_reply(ask));
  if (!sent) return sent;
  Result<ReceivedFrame> frame = receive_frame(socket, kMaxRequestFrameBytes);
  if (!frame) return std::move(frame).take_error();
  Result<Request> go = decode_request(frame->bytes);
  if (!go) return std::move(go).take_error();
  if (go->kind != JobKind::kGo || go->id != id || frame->fd) return Error{"no go from the program"};
  return ok_status();
}

}  // namespace

int serve_requests(int socket, const WorkerSettings& settings) {
  while (true) {
    // Nothing more to do for now: what the last pictures held goes back to
    // the system before the worker sleeps.
    if (!frame_waiting(socket)) give_back_free_memory();
    Result<ReceivedFrame> frame = receive_frame(socket, kMaxRequestFrameBytes);
    if (!frame) return kNotTheProtocol;
    if (frame->bytes.empty()) return kClosed;
    Result<Request> request = decode_request(frame->bytes);
    if (!request || request->kind == JobKind::kGo || !frame->fd) return kNotTheProtocol;

    if (!set_job_cpu_budget(settings.cpu_seconds_per_job)) return kNotTheProtocol;
    bool lost = false;
    const std::uint32_t id = request->id;
    const BudgetAsk ask = [&](std::uint64_t bytes) {
      Status granted = ask_for_budget(socket, id, bytes);
      lost = !granted;
      return granted;
    };
    FinalReply final = run_job(*request, std::move(frame->fd), ask);
    if (lost) return kNotTheProtocol;
    if (!send_frame(socket, encode_reply(final.reply), final.memfd ? final.memfd.get() : -1)) {
      return kClosed;
    }
  }
}

}  // namespace hmr::media::decoding
