#include "host/engine_allocator.h"

#include <gtest/gtest.h>

namespace hmr::host {
namespace {

constexpr const char* kOurs =
    "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=262144";

TEST(EngineAllocator, AddsItsSettingsAndKeepsTheUsers) {
  struct Case {
    const char* current;
    std::string expected;
  } cases[] = {
      {nullptr, kOurs},
      {"", kOurs},
      {"glibc.malloc.arena_max=2", std::string("glibc.malloc.arena_max=2:") + kOurs},
      // A threshold the user chose stays; only the other one is added.
      {"glibc.malloc.mmap_threshold=4096",
       "glibc.malloc.mmap_threshold=4096:glibc.malloc.trim_threshold=262144"},
      {"glibc.malloc.trim_threshold=1:glibc.malloc.mmap_threshold=2",
       "glibc.malloc.trim_threshold=1:glibc.malloc.mmap_threshold=2"},
      // A longer name that starts with ours is another setting.
      {"glibc.malloc.mmap_threshold_x=1",
       std::string("glibc.malloc.mmap_threshold_x=1:") + kOurs},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_malloc_tunables(c.current), c.expected) << (c.current ? c.current : "null");
  }
}

}  // namespace
}  // namespace hmr::host
