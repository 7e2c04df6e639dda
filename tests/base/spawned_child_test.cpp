#include "base/spawned_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/unique_fd.h"

namespace hmr::base {
namespace {

// Everything the child can read from `fd` until it closes.
std::string drain(int fd) {
  std::string text;
  char chunk[256];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

TEST(SpawnedChild, GetsThePlacedDescriptorsAndNoOthers) {
  int out[2];
  int extra[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(extra, O_CLOEXEC), 0);
  UniqueFd out_read(out[0]), out_write(out[1]), extra_read(extra[0]), extra_write(extra[1]);
  // A descriptor of ours that is not placed, and not close-on-exec.
  UniqueFd stray(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(stray);
  // Placed at 3 and at 1; each must land whatever numbers they have here.
  const ChildDescriptor descriptors[] = {{extra_write.get(), 3}, {out_write.get(), 1}};
  Result<SpawnedChild> child = SpawnedChild::start(
      "/bin/sh", {"-c", "echo placed >&3; ls /proc/self/fd; read nothing; echo \"[$nothing]\""},
      descriptors);
  ASSERT_TRUE(child) << child.error();
  out_write.reset();
  extra_write.reset();
  EXPECT_EQ(drain(extra_read.get()), "placed\n");
  const std::string listed = drain(out_read.get());
  // 0 to 3 and the one ls reads the folder with, nothing else of ours; and
  // standard input is /dev/null.
  EXPECT_EQ(listed, "0\n1\n2\n3\n4\n[]\n");
  Result<int> code = child->wait();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace hmr::base
