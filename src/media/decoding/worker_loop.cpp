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

// Header entries waiting to be sent: while the program sends more header
// requests, their entries gather (one frame for many files, so that neither
// side pays a system call and a wake-up per file), and they go out once no
// request is waiting, the frame is full, or the next id does not follow.
class HeaderReplies {
 public:
  bool empty() const { return reply_.entries.empty(); }

  // Adds the entry of job `id`, sending what gathered first if it must.
  bool add(int socket, std::uint32_t id, HeaderEntry entry) {
    const bool follows = !empty() && reply_.id + reply_.entries.size() == id;
    if (!empty() && (!follows || reply_.entries.size() == kMaxHeaderFiles ||
                     size_ + encoded_size(entry) > kMaxReplyFrameBytes)) {
      if (!flush(socket)) return false;
    }
    if (empty()) {
      reply_.id = id;
      size_ = kHeadersReplyOverhead;
    }
    size_ += encoded_size(entry);
    reply_.entries.push_back(std::move(entry));
    return true;
  }

  bool flush(int socket) {
    if (empty()) return true;
    const Status sent = send_frame(socket, encode_reply(reply_));
    reply_.entries.clear();
    return static_cast<bool>(sent);
  }

 private:
  Reply reply_ = [] {
    Reply reply;
    reply.kind = ReplyKind::kHeaders;
    return reply;
  }();
  std::size_t size_ = 0;
};

int serve(int socket, const WorkerSettings& settings, ProgressPage& progress) {
  HeaderReplies headers;
  while (true) {
    Result<ReceivedFrame> frame = Error{kTimedOutText};
    if (!headers.empty()) {
      // What the program has sent already; if nothing, it gets what gathered.
      frame = receive_frame(socket, kMaxRequestFrameBytes, kMaxHeaderFiles,
                            std::chrono::steady_clock::now());
      if (!frame && frame.error() == kTimedOutText && !headers.flush(socket)) return kClosed;
    } else if (!frame_arrives(socket, kBurstGap)) {
      // The burst is over: what its pictures held goes back to the system
      // before the worker sleeps. Within a burst the next picture reuses it.
      base::give_back_free_memory();
    }
    if (!frame && frame.error() == kTimedOutText) {
      frame = receive_frame(socket, kMaxRequestFrameBytes, kMaxHeaderFiles);
    }
    if (!frame) return kNotTheProtocol;
    if (frame->bytes.empty()) return kClosed;
    Result<Request> request = decode_request(frame->bytes);
    if (!request || request->kind == JobKind::kGo ||
        frame->fds.size() != static_cast<std::size_t>(descriptor_count(*request))) {
      return kNotTheProtocol;
    }

    if (request->kind == JobKind::kHeaders) {
      // Headers that gather share one budget: a header takes microseconds.
      if (headers.empty() && !set_job_cpu_budget(settings.cpu_seconds_per_job)) {
        return kNotTheProtocol;
      }
      for (std::size_t i = 0; i < frame->fds.size(); ++i) {
        const std::uint32_t id = request->id + static_cast<std::uint32_t>(i);
        progress.write(id);
        if (!headers.add(socket, id, read_header_job(*request, i, std::move(frame->fds[i])))) {
          return kClosed;
        }
      }
      continue;
    }
    if (!headers.flush(socket)) return kClosed;

    if (!set_job_cpu_budget(settings.cpu_seconds_per_job)) return kNotTheProtocol;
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
