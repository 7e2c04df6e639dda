/*
 * Hashes a byte stream piece by piece into 64 bits. write gathers bytes in tail_ and absorb mixes
 * each full block of eight into the four state words with one round; finish adds the rest and
 * three closing rounds.
 */
#include "transcode/siphash.h"

namespace hmr::transcode {
namespace {

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

}  // namespace

void SipHash13::absorb(uint64_t block) {
  v3_ ^= block;
  round(v0_, v1_, v2_, v3_);
  v0_ ^= block;
}

void SipHash13::write(std::string_view bytes) {
  for (unsigned char byte : bytes) {
    // The first byte goes lowest. As the tail outlives the call, writing "ab" and then "c" equals
    // writing "abc".
    tail_ |= uint64_t(byte) << (8 * tail_size_);
    if (++tail_size_ == 8) {
      absorb(tail_);
      tail_ = 0;
      tail_size_ = 0;
    }
  }
  length_ += bytes.size();
}

void SipHash13::write_u64_le(uint64_t value) {
  char bytes[8];
  // Shifting fixes the byte order whatever the machine's own is.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  write(std::string_view(bytes, 8));
}

uint64_t SipHash13::finish() const {
  // Works on copies, so more bytes may be written afterwards.
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The tail holds at most seven bytes, leaving the top byte for the length modulo 256: 300 bytes
  // put 44 there.
  uint64_t last = tail_ | (length_ << 56);
  v3 ^= last;
  round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace hmr::transcode
