// A stand-in for halvenmoor-decoder in the pool's tests: it speaks the
// protocol, and the content of each file it is handed says what it does.
//   "DIE!..."  it ends at once (after saying in its progress page which job it was on)
//   "HANG..."  it never answers
//   "JUNK..."  it answers bytes that are not a frame
//   "SEAL..."  it answers a memfd result it did not seal
//   anything else: a 1 x 1 PNG header, or for other jobs the text "fake"
// Header entries are answered eight at a time (or once nothing more comes
// for a while), so that which file it died on is known from its progress
// page alone. It takes the real worker's arguments and ignores them.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/decoding/decoder_channel.h"
#include "media/decoding/decoder_wire.h"

using namespace hmr::media::decoding;

namespace {

constexpr int kSocket = 3;

std::string head_of(int fd) {
  char head[4] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  return std::string(head, got > 0 ? static_cast<std::size_t>(got) : 0);
}

// Acts on the markers; returns for an ordinary file.
void act_on(const std::string& head) {
  if (head == "DIE!") _exit(9);
  if (head == "HANG") {
    while (true) ::pause();
  }
  if (head == "JUNK") {
    const char junk[] = "junk";
    (void)::write(kSocket, junk, sizeof junk);
    while (true) ::pause();
  }
}

}  // namespace

int main() {
  auto progress = ProgressPage::attach(4);
  if (!progress) return 2;
  Reply gathered;
  gathered.kind = ReplyKind::kHeaders;
  auto flush = [&] {
    if (gathered.entries.empty()) return true;
    const bool sent = static_cast<bool>(send_frame(kSocket, encode_reply(gathered)));
    gathered.entries.clear();
    return sent;
  };
  while (true) {
    if (!gathered.entries.empty() && !frame_arrives(kSocket, std::chrono::milliseconds(20)) &&
        !flush()) {
      return 0;
    }
    auto frame = receive_frame(kSocket, kMaxRequestFrameBytes, kMaxHeaderFiles);
    if (!frame || frame->bytes.empty()) return 0;
    auto request = decode_request(frame->bytes);
    if (!request) return 2;
    if (request->kind == JobKind::kHeaders) {
      for (std::size_t i = 0; i < frame->fds.size(); ++i) {
        const std::uint32_t id = request->id + static_cast<std::uint32_t>(i);
        progress->write(id);
        act_on(head_of(frame->fds[i].get()));
        const bool follows = !gathered.entries.empty() && gathered.id + gathered.entries.size() == id;
        if ((!follows || gathered.entries.size() == 8) && !flush()) return 0;
        if (gathered.entries.empty()) gathered.id = id;
        HeaderEntry entry;
        entry.header = hmr::media::image::ImageHeader{hmr::media::image::ImageFormat::kPng, 1, 1,
                                               hmr::media::image::PixelLayout::kRgb8, std::nullopt};
        gathered.entries.push_back(entry);
      }
      continue;
    }
    if (!flush()) return 0;
    progress->write(request->id);
    const std::string head = head_of(frame->fds.front().get());
    act_on(head);
    Reply reply;
    reply.id = request->id;
    hmr::base::UniqueFd memfd;
    if (head == "SEAL") {
      memfd = hmr::base::UniqueFd(::memfd_create("unsealed", MFD_CLOEXEC));
      const std::vector<std::uint8_t> bytes(kMaxInlineBytes + 1, 7);
      (void)::write(memfd.get(), bytes.data(), bytes.size());
      reply.kind = ReplyKind::kEncoded;
      reply.form = EncodedForm::kPng;
      reply.in_memfd = true;
      reply.size = bytes.size();
    } else {
      reply.kind = ReplyKind::kFailed;
      reply.bytes = "fake";
    }
    if (!send_frame(kSocket, encode_reply(reply), memfd ? memfd.get() : -1)) return 0;
  }
}
