// The frames between the program and a decoding worker, both ways, on
// arbitrary bytes: whatever decodes is within every bound the frames promise,
// and encodes back to exactly the bytes it came from (one encoding per
// message), so that nothing the other side sends can be read two ways.
//
// Input: one byte choosing the direction (even: a request to the worker,
// odd: a reply to the program), then the frame.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/decoding/decoder_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hmr::media::decoding;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> frame(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    hmr::Result<Request> request = decode_request(frame);
    if (!request) return 0;
    if (frame.size() > kMaxRequestFrameBytes) __builtin_trap();
    const int descriptors = descriptor_count(*request);
    if (descriptors < 0 || static_cast<std::size_t>(descriptors) > kMaxHeaderFiles) __builtin_trap();
    if (request->kind == JobKind::kHeaders &&
        (request->hints.empty() || request->hints.size() > kMaxHeaderFiles)) {
      __builtin_trap();
    }
    if (request->then && request->kind != JobKind::kScreenImage) __builtin_trap();
    const std::vector<std::uint8_t> again = encode_request(*request);
    if (!std::equal(again.begin(), again.end(), frame.begin(), frame.end())) __builtin_trap();
    return 0;
  }
  hmr::Result<Reply> reply = decode_reply(frame);
  if (!reply) return 0;
  if (frame.size() > kMaxReplyFrameBytes) __builtin_trap();
  if (reply->entries.size() > kMaxHeaderFiles) __builtin_trap();
  for (const HeaderEntry& entry : reply->entries) {
    if (entry.header ? !entry.text.empty()
                     : entry.text.empty() || entry.text.size() > kMaxTextBytes) {
      __builtin_trap();
    }
    if (entry.header && !hmr::media::image::is_decodable(entry.header->format)) __builtin_trap();
  }
  if (reply->kind == ReplyKind::kEncoded) {
    if (reply->in_memfd ? reply->size <= kMaxInlineBytes || reply->size > kMaxResultBytes
                        : reply->size != reply->bytes.size() || reply->size > kMaxInlineBytes) {
      __builtin_trap();
    }
  }
  if (reply->kind == ReplyKind::kFailed && (reply->bytes.empty() || reply->bytes.size() > kMaxTextBytes)) {
    __builtin_trap();
  }
  if (decode_cpu_seconds(reply->pixel_bytes, 40) > 40) __builtin_trap();
  const std::vector<std::uint8_t> again = encode_reply(*reply);
  if (!std::equal(again.begin(), again.end(), frame.begin(), frame.end())) __builtin_trap();
  return 0;
}
