// A fresh folder per test, removed afterwards, with helpers to fill it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace hmr::files::testing {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/files-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string path(const std::string& name) const { return root_ + "/" + name; }

  std::string write(const std::string& name, const std::string& bytes = "x") const {
    std::string full = path(name);
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }
  std::string folder(const std::string& name) const {
    std::string full = path(name);
    mkdir(full.c_str(), 0700);
    return full;
  }
  std::string link(const std::string& name, const std::string& target) const {
    std::string full = path(name);
    EXPECT_EQ(symlink(target.c_str(), full.c_str()), 0);
    return full;
  }

  std::string root_;
};

}  // namespace hmr::files::testing
