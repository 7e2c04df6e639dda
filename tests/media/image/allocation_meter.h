// What the calling thread allocates through malloc while a meter is alive:
// operator new and the C libraries (libjpeg, libpng, libtiff, giflib) all
// come through it. The test binary replaces malloc, free, calloc and realloc
// with glibc's own, counted; under the sanitizers, which own malloc, nothing
// is counted and available() is false.
#pragma once

#include <cstddef>

namespace hmr::media::image::testing {

class AllocationMeter {
 public:
  // Requests above `refuse_above` bytes fail (malloc returns null, operator
  // new throws), so that an unbounded allocation fails the test instead of
  // the machine.
  explicit AllocationMeter(std::size_t refuse_above = std::size_t{2} << 30);
  ~AllocationMeter();
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;

  static bool available();
  // The most bytes this thread held at once since the meter started, and the
  // largest single request (refused ones included).
  std::size_t peak() const;
  std::size_t largest_request() const;
};

}  // namespace hmr::media::image::testing
