#include "media/decoding/decoding_jobs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <utility>

#include "base/file_open.h"
#include "base/os_error.h"
#include "media/cover_mime.h"
#include "media/decoding/decoder_channel.h"
#include "media/media_file.h"

namespace hmr::media::decoding {
namespace {

using Clock = std::chrono::steady_clock;

// Header files sent ahead of their answers, each in a request of its own
// whose descriptor is closed here once sent, so that the program never holds
// many open (grown past its first 64, the descriptor table of a program with
// threads is grown only after an RCU grace period: 28 to 44 ms measured).
// Their ids follow each other in blocks, so that the worker answers many in
// one frame.
constexpr std::size_t kHeaderWindow = 2 * kMaxHeaderFiles;

// The first of `count` consecutive job ids.
std::uint32_t next_job_ids(std::uint32_t count = 1) {
  static std::atomic<std::uint32_t> id{1};
  return id.fetch_add(count);
}

// A file the program opened for a job.
struct JobFile {
  base::UniqueFd fd;
  std::uint64_t length = 0;
  FileVersion version;
};

Result<JobFile> open_job_file(JobKind kind, const std::string& path) {
  if (kind == JobKind::kCover || kind == JobKind::kCoverThumbnail) {
    Result<OpenFile> opened = open_regular_file(path);
    if (!opened) return std::move(opened).take_error();
    struct stat status {};
    if (::fstat(opened->fd.get(), &status) != 0) return Error{base::os_error_text(errno)};
    return JobFile{std::move(opened->fd), opened->length, version_of(status)};
  }
  Result<base::OpenedForReading> opened = image::open_image_file(path);
  if (!opened) return std::move(opened).take_error();
  return JobFile{std::move(opened->fd), static_cast<std::uint64_t>(opened->status.st_size),
                 version_of(opened->status)};
}

// A cover decodes only when it is re-encoded (whole_image.h), and asks first.
bool decodes_pixels(JobKind kind) { return kind != JobKind::kHeaders; }

// Whether a final reply is one the job can have.
bool fits_the_job(JobKind kind, const Reply& reply) {
  if (reply.kind == ReplyKind::kFailed) return true;
  const bool picture = reply.kind == ReplyKind::kEncoded && reply.form != EncodedForm::kRaw;
  const bool png = reply.kind == ReplyKind::kEncoded && reply.form == EncodedForm::kPng;
  switch (kind) {
    case JobKind::kHeaders: return reply.kind == ReplyKind::kHeaders;
    case JobKind::kThumbnail:
    case JobKind::kReduced:
    case JobKind::kCoverThumbnail: return picture;
    case JobKind::kWholePicture: return picture || reply.kind == ReplyKind::kAsStored;
    case JobKind::kScreenImage: return picture || reply.kind == ReplyKind::kAsStored;
    case JobKind::kTiffAsPng:
    case JobKind::kPictureToPng: return png;
    case JobKind::kCover: return reply.kind == ReplyKind::kEncoded;  // as stored, or re-encoded
    case JobKind::kGo: return false;
  }
  return false;
}

// What a worker answered, checked; nullopt means the worker is lost.
struct Answer {
  Reply reply;
  base::UniqueFd memfd;
};

// The next frame of `worker` for job `id`, decoded and checked against what
// a frame may carry.
std::optional<Answer> receive_answer(const DecoderPool::Lease& worker, std::uint32_t id,
                                     Clock::time_point deadline) {
  Result<ReceivedFrame> frame = receive_frame(worker.socket(), kMaxReplyFrameBytes, 1, deadline);
  if (!frame || frame->bytes.empty()) return std::nullopt;
  Result<Reply> reply = decode_reply(frame->bytes);
  if (!reply || reply->id != id) return std::nullopt;
  if (static_cast<std::size_t>(descriptor_count(*reply)) != frame->fds.size()) return std::nullopt;
  base::UniqueFd memfd;
  if (reply->in_memfd) {
    memfd = std::move(frame->fds.front());
    Result<std::uint64_t> size = sealed_memfd_size(memfd.get());
    if (!size || *size != reply->size) return std::nullopt;
  }
  return Answer{std::move(reply).value(), std::move(memfd)};
}

struct JobInput {
  JobKind kind;
  std::uint32_t box = 0;
  std::optional<image::ImageFormat> format;
  std::optional<JobKind> then;
  int fd = -1;
  std::optional<FileVersion> version;  // files only
};

// One job on one worker: the request, the budget when it asks for one, the
// final reply. nullopt when the worker was lost (it is discarded then).
std::optional<Answer> run_on(DecoderPool& pool, DecoderPool::Lease& worker, const JobInput& job) {
  const DecoderPoolOptions& options = pool.options();
  Request request;
  request.id = next_job_ids();
  request.kind = job.kind;
  request.box = job.box;
  request.format = job.format;
  request.then = job.then;
  if (!send_frame(worker.socket(), encode_request(request), job.fd)) return std::nullopt;
  Clock::time_point deadline = Clock::now() + options.job_wall_limit;
  DecodeBudget::Reservation reservation;
  bool asked = false;
  while (true) {
    std::optional<Answer> answer = receive_answer(worker, request.id, deadline);
    if (!answer) return std::nullopt;
    if (answer->reply.kind != ReplyKind::kNeedBudget) {
      if (!fits_the_job(job.kind, answer->reply)) return std::nullopt;
      return answer;
    }
    if (asked || !decodes_pixels(job.kind)) return std::nullopt;
    asked = true;
    reservation = pool.budget().reserve(answer->reply.need_bytes);
    Request go;
    go.id = request.id;
    go.kind = JobKind::kGo;
    if (!send_frame(worker.socket(), encode_request(go))) return std::nullopt;
    // The wait for the budget is the program's, not the worker's.
    const unsigned decode_seconds =
        decode_cpu_seconds(answer->reply.pixel_bytes, options.decode_cpu_seconds);
    deadline = Clock::now() + options.job_wall_limit + std::chrono::seconds(2 * decode_seconds);
  }
}

// The job on a worker of the pool; an error for a worker that was lost.
Result<Answer> run_job(DecoderPool& pool, const JobInput& job) {
  if (job.version && pool.unreadable().contains(*job.version)) return Error{kImageUnreadableText};
  Result<DecoderPool::Lease> worker = pool.check_out();
  if (!worker) return Error{kImageUnreadableText};
  std::optional<Answer> answer = run_on(pool, *worker, job);
  if (!answer) {
    worker->discard();
    if (job.version) pool.unreadable().add(*job.version);
    return Error{kImageUnreadableText};
  }
  return std::move(answer).value();
}

MadeBytes made_bytes(Answer answer) {
  MadeBytes made;
  made.form = answer.reply.form;
  if (answer.reply.in_memfd) {
    made.memfd = FileRegion{std::move(answer.memfd), 0, answer.reply.size};
  } else {
    made.bytes = std::move(answer.reply.bytes);
  }
  return made;
}

}  // namespace

std::string MadeBytes::mime() const {
  switch (form) {
    case EncodedForm::kJpeg: return std::string(image::kJpegMime);
    case EncodedForm::kPng: return std::string(image::kPngMime);
    case EncodedForm::kRaw: break;
  }
  std::uint8_t head[16] = {};
  std::size_t got = 0;
  if (memfd) {
    const ssize_t read = ::pread(memfd->fd.get(), head, sizeof head, 0);
    got = read > 0 ? static_cast<std::size_t>(read) : 0;
  } else {
    got = std::min(bytes.size(), sizeof head);
    std::copy_n(bytes.begin(), got, head);
  }
  return cover_mime_type({head, got});
}

Result<std::string> MadeBytes::take_bytes() && {
  if (!memfd) return std::move(bytes);
  return read_memfd(memfd->fd.get(), memfd->length);
}

Result<MadePicture> run_file_job(DecoderPool& pool, JobKind kind, const std::string& path,
                                 std::uint32_t box, std::optional<JobKind> then) {
  Result<JobFile> file = open_job_file(kind, path);
  if (!file) return std::move(file).take_error();
  JobInput job{kind, box, image::format_hint_of_path(path), then, file->fd.get(), file->version};
  Result<Answer> answer = run_job(pool, job);
  if (!answer) return std::move(answer).take_error();
  switch (answer->reply.kind) {
    case ReplyKind::kFailed: return Error{std::move(answer->reply.bytes)};
    case ReplyKind::kAsStored: return MadePicture{FileRegion{std::move(file->fd), 0, file->length}};
    default: return MadePicture{made_bytes(std::move(answer).value())};
  }
}

std::vector<Result<image::ImageHeader>> read_headers(DecoderPool& pool,
                                                     std::span<const std::string> paths) {
  std::vector<Result<image::ImageHeader>> headers(paths.size(), Error{kImageUnreadableText});
  std::vector<FileVersion> versions(paths.size());
  std::deque<std::size_t> todo;  // paths not answered yet, in order
  for (std::size_t i = 0; i < paths.size(); ++i) todo.push_back(i);
  while (!todo.empty()) {
    Result<DecoderPool::Lease> worker = pool.check_out();
    if (!worker) break;
    // Sent but unanswered: index and id, in the order sent.
    std::deque<std::pair<std::size_t, std::uint32_t>> waiting;
    std::optional<std::size_t> unsent;  // a file the worker was gone before
    std::uint32_t next_id = 0;
    std::uint32_t ids_left = 0;
    bool lost = false;
    while (!lost && (!todo.empty() || !waiting.empty())) {
      if (!todo.empty() && waiting.size() < kHeaderWindow) {
        const std::size_t index = todo.front();
        todo.pop_front();
        Result<base::OpenedForReading> opened = image::open_image_file(paths[index]);
        if (!opened) {
          headers[index] = std::move(opened).take_error();
          continue;
        }
        versions[index] = version_of(opened->status);
        if (pool.unreadable().contains(versions[index])) {
          headers[index] = Error{kImageUnreadableText};
          continue;
        }
        if (ids_left == 0) {
          next_id = next_job_ids(kMaxHeaderFiles);
          ids_left = kMaxHeaderFiles;
        }
        Request request;
        request.id = next_id++;
        --ids_left;
        request.kind = JobKind::kHeaders;
        request.hints.push_back(image::format_hint_of_path(paths[index]));
        // Our descriptor closes on return; the worker reads its copy.
        if (!send_frame(worker->socket(), encode_request(request), opened->fd.get())) {
          unsent = index;
          lost = true;
          break;
        }
        waiting.emplace_back(index, request.id);
        continue;
      }
      std::optional<Answer> answer = receive_answer(*worker, waiting.front().second,
                                                    Clock::now() + pool.options().job_wall_limit);
      if (!answer || !fits_the_job(JobKind::kHeaders, answer->reply) ||
          answer->reply.entries.size() > waiting.size()) {
        lost = true;
        break;
      }
      for (std::size_t k = 0; k < answer->reply.entries.size(); ++k) {
        // An entry is for the next id; a frame never reaches across a gap.
        if (waiting.front().second != answer->reply.id + k) {
          lost = true;
          break;
        }
        HeaderEntry& entry = answer->reply.entries[k];
        const std::size_t index = waiting.front().first;
        if (entry.header) {
          headers[index] = *entry.header;
        } else {
          headers[index] = Error{std::move(entry.text)};
        }
        waiting.pop_front();
      }
    }
    if (!lost) return headers;
    // The file the worker was on ended it; without a word from it, the first
    // it had not answered. The others go to the next worker.
    const std::uint32_t on = worker->progress();
    worker->discard();
    if (waiting.empty()) {
      // Gone before this file reached it: the file is not what ended it.
      if (unsent) headers[*unsent] = Error{kImageUnreadableText};
      continue;
    }
    auto culprit = waiting.begin();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (it->second == on) culprit = it;
    }
    pool.unreadable().add(versions[culprit->first]);
    headers[culprit->first] = Error{kImageUnreadableText};
    waiting.erase(culprit);
    if (unsent) todo.push_front(*unsent);
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) todo.push_front(it->first);
  }
  return headers;
}

Result<std::string> picture_to_png(DecoderPool& pool, std::span<const std::uint8_t> bytes,
                                   std::optional<image::ImageFormat> format) {
  Result<base::UniqueFd> memfd = make_sealed_memfd(bytes);
  if (!memfd) return std::move(memfd).take_error();
  JobInput job{JobKind::kPictureToPng, 0, format, std::nullopt, memfd->get(), std::nullopt};
  Result<Answer> answer = run_job(pool, job);
  if (!answer) return std::move(answer).take_error();
  if (answer->reply.kind == ReplyKind::kFailed) return Error{std::move(answer->reply.bytes)};
  return made_bytes(std::move(answer).value()).take_bytes();
}

}  // namespace hmr::media::decoding
