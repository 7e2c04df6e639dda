// A stand-in for halvenmoor-decoder in the pool's tests: it speaks the
// protocol, and the content of each file it is handed says what it does.
//   "DIE!..."  it ends at once (after saying in its progress page which job it was on)
//   "HANG..."  it never answers
//   "JUNK..."  it answers bytes that are not a frame
//   "SEAL..."  it answers a memfd result it did not seal
//   anything else: a 1 x 1 PNG header, or for other jobs the text "fake"
// It takes the real worker's arguments and ignores them.
#include <sys/mman.h>
#include <unistd.h>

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
  while (true) {
    auto frame = receive_frame(kSocket, kMaxRequestFrameBytes, kMaxHeaderFiles);
    if (!frame || frame->bytes.empty()) return 0;
    auto request = decode_request(frame->bytes);
    if (!request) return 2;
    if (request->kind == JobKind::kHeaders) {
      Reply reply;
      reply.kind = ReplyKind::kHeaders;
      reply.id = request->id;
      for (std::size_t i = 0; i < frame->fds.size(); ++i) {
        progress->write(request->id + static_cast<std::uint32_t>(i));
        act_on(head_of(frame->fds[i].get()));
        HeaderEntry entry;
        entry.header = hmr::image::ImageHeader{hmr::image::ImageFormat::kPng, 1, 1,
                                               hmr::image::PixelLayout::kRgb8, std::nullopt};
        reply.entries.push_back(entry);
      }
      if (!send_frame(kSocket, encode_reply(reply))) return 0;
      continue;
    }
    progress->write(request->id);
    const std::string head = head_of(frame->fds.front().get());
    act_on(head);
    Reply reply;
    reply.id = request->id;
    hmr::UniqueFd memfd;
    if (head == "SEAL") {
      memfd = hmr::UniqueFd(::memfd_create("unsealed", MFD_CLOEXEC));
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
