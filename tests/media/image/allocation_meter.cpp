#include "allocation_meter.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define HMR_METER_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HMR_METER_OFF 1
#endif
#endif

namespace {

// Plain thread-locals of the executable: reading them never allocates.
thread_local bool armed = false;
thread_local std::size_t refuse_above = 0;
thread_local std::int64_t held = 0;
thread_local std::int64_t peak_held = 0;
thread_local std::size_t largest = 0;

#ifndef HMR_METER_OFF
bool refuse(std::size_t size) {
  if (!armed) return false;
  largest = std::max(largest, size);
  return size > refuse_above;
}

void count(void* block, std::int64_t sign) {
  if (!armed || block == nullptr) return;
  held += sign * static_cast<std::int64_t>(malloc_usable_size(block));
  peak_held = std::max(peak_held, held);
}
#endif

}  // namespace

#ifndef HMR_METER_OFF
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) {
  if (refuse(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = __libc_malloc(size);
  count(block, 1);
  return block;
}

void free(void* block) {
  count(block, -1);
  __libc_free(block);
}

void* calloc(std::size_t count_of, std::size_t size) {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count_of, size, &total) || refuse(total)) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = __libc_calloc(count_of, size);
  count(block, 1);
  return block;
}

void* realloc(void* block, std::size_t size) {
  if (refuse(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  count(block, -1);
  void* moved = __libc_realloc(block, size);
  // A failed realloc keeps the old block.
  count(moved != nullptr ? moved : block, 1);
  return moved;
}
}
#endif

namespace hmr::media::image::testing {

AllocationMeter::AllocationMeter(std::size_t limit) {
  held = 0;
  peak_held = 0;
  largest = 0;
  refuse_above = limit;
  armed = true;
}

AllocationMeter::~AllocationMeter() { armed = false; }

bool AllocationMeter::available() {
#ifdef HMR_METER_OFF
  return false;
#else
  return true;
#endif
}

std::size_t AllocationMeter::peak() const { return static_cast<std::size_t>(peak_held); }
std::size_t AllocationMeter::largest_request() const { return largest; }

}  // namespace hmr::media::image::testing
