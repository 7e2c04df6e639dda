// The "range" header grammar on arbitrary header values, against files of
// several lengths: a span always lies inside the file, and the count of
// bytes sent for it never wraps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hmr::media;
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  static constexpr std::uint64_t kLengths[] = {0, 1, 2, 4194304, 10485760, UINT64_MAX - 1,
                                               UINT64_MAX};
  for (std::uint64_t length : kLengths) {
    const RangeRequest request = parse_byte_range(value, length);
    const auto* span = std::get_if<ByteSpan>(&request);
    if (span == nullptr) continue;
    if (span->first > span->last || span->last >= length) __builtin_trap();
    if (span->last - span->first + 1 == 0) __builtin_trap();
  }
  return 0;
}
