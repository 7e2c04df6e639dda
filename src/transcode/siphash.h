// SipHash-1-3 with both 64-bit keys zero, fed incrementally. Gives the
// converted-video cache stable names across runs and program versions.
#pragma once

#include <cstdint>
#include <string_view>

namespace hmr::transcode {

class SipHash13 {
 public:
  void write(std::string_view bytes);
  void write_u64_le(uint64_t value);
  uint64_t finish() const;

 private:
  void absorb(uint64_t block);

  uint64_t v0_ = 0x736f6d6570736575ULL;
  uint64_t v1_ = 0x646f72616e646f6dULL;
  uint64_t v2_ = 0x6c7967656e657261ULL;
  uint64_t v3_ = 0x7465646279746573ULL;
  uint64_t tail_ = 0;    // bytes not yet absorbed, little-endian
  size_t tail_size_ = 0;
  uint64_t length_ = 0;
};

}  // namespace hmr::transcode
