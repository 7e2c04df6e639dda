#include "media/decoding/worker_loop.h"

#include <chrono>
#include <new>
#include <utility>
#include <vector>

#include "base/allocator.h"
#include "media/decoding/decoder_channel.h"
#include "media/decoding/decoder_wire.h"
#include "media/decoding/worker_jobs.h"
#include "media/decoding/worker_limits.h"

namespace hmr::media::decoding {
namespace {

constexpr int kClosed = 0;
constexpr int kNotTheProtocol = 2;
constexpr int kOutOfAddressSpace = 3;
constexpr std::chrono::milliseconds kBurstGap{250};

// kNeedBudget, then the program's kGo for the same job.
Status ask_for_budget(int socket, std::uint32_t id, const DecodeCost& cost) {
  Reply ask;
  ask.id = id;
  ask.kind = ReplyKind::kNeedBudget;
  ask.need_bytes = cost.memory;
  ask.pixel_bytes = cost.pixels;
  Status sent = send_frame(socket, encode_reply(ask));
  if (!sent) return sent;
  Result<ReceivedFrame> frame = receive_frame(socket, kMaxRequestFrameBytes, 0);
  if (!frame) return std::move(frame).take_error();
  Result<Request> go = decode_request(frame->bytes);
  if (!go) return std::move(go).take_error();
  if (go->kind != JobKind::kGo || go->id != id) return Error{"no go from the program"};
  return ok_status();
}

}  // namespace

// The files of a kHeaders request, read in order, their entries sent in as
// few frames as they fit. False when the program's end has gone.
bool read_headers(int socket, const Request& request, std::vector<UniqueFd>& files,
                  ProgressPage& progress) {
  Reply batch;
  batch.kind = ReplyKind::kHeaders;
  batch.id = request.id;
  std::size_t size = kHeadersReplyOverhead;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::uint32_t id = request.id + static_cast<std::uint32_t>(i);
    progress.write(id);
    HeaderEntry entry = read_header_job(request, i, std::move(files[i]));
    if (!batch.entries.empty() && size + encoded_size(entry) > kMaxReplyFrameBytes) {
      if (!send_frame(socket, encode_reply(batch))) return false;
      batch.entries.clear();
      batch.id = id;
      size = kHeadersReplyOverhead;
    }
    size += encoded_size(entry);
    batch.entries.push_back(std::move(entry));
  }
  return static_cast<bool>(send_frame(socket, encode_reply(batch)));
}

namespace {

int serve(int socket, const WorkerSettings& settings, ProgressPage& progress) {
  while (true) {
    // The burst is over: what its pictures held goes back to the system
    // before the worker sleeps. Within a burst the next picture reuses it.
    if (!frame_arrives(socket, kBurstGap)) give_back_free_memory();
    Result<ReceivedFrame> frame = receive_frame(socket, kMaxRequestFrameBytes, kMaxHeaderFiles);
    if (!frame) return kNotTheProtocol;
    if (frame->bytes.empty()) return kClosed;
    Result<Request> request = decode_request(frame->bytes);
    if (!request || request->kind == JobKind::kGo ||
        frame->fds.size() != static_cast<std::size_t>(descriptor_count(*request))) {
      return kNotTheProtocol;
    }

    // A header batch shares one budget: a header takes microseconds.
    if (!set_job_cpu_budget(settings.cpu_seconds_per_job)) return kNotTheProtocol;
    if (request->kind == JobKind::kHeaders) {
      if (!read_headers(socket, *request, frame->fds, progress)) return kClosed;
      continue;
    }
    progress.write(request->id);
    bool lost = false;
    const std::uint32_t id = request->id;
    const BudgetAsk ask = [&](const DecodeCost& cost) {
      Status granted = ask_for_budget(socket, id, cost);
      lost = !granted;
      if (granted) {
        granted = set_job_cpu_budget(settings.cpu_seconds_per_job +
                                     decode_cpu_seconds(cost.pixels, settings.decode_cpu_seconds));
      }
      return granted;
    };
    FinalReply final = run_job(*request, std::move(frame->fds.front()), ask);
    if (lost) return kNotTheProtocol;
    if (!send_frame(socket, encode_reply(final.reply), final.memfd ? final.memfd.get() : -1)) {
      return kClosed;
    }
  }
}

}  // namespace

int serve_requests(int socket, const WorkerSettings& settings, ProgressPage& progress) {
  try {
    return serve(socket, settings, progress);
  } catch (const std::bad_alloc&) {
    // A job passed the address-space limit: it ends here, unanswered.
    return kOutOfAddressSpace;
  }
}

}  // namespace hmr::media::decoding
