// A fresh folder per test, removed afterwards, with helpers to fill it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "test_env.h"

namespace hmr::files::testing {

// The helpers take names relative to the test's folder and return the full path, ready to pass on.
class TempFolder : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }

  std::string write(const std::string& name, const std::string& bytes = "x") const {
    std::string full = path(name);
    hmr::testing::write_text(full, bytes);
    return full;
  }
  std::string folder(const std::string& name) const {
    std::string full = path(name);
    // Creates one level only, so an outer folder has to be made before an inner one.
    mkdir(full.c_str(), 0700);
    return full;
  }
  std::string link(const std::string& name, const std::string& target) const {
    std::string full = path(name);
    // The target need not exist, which lets tests make dangling links.
    EXPECT_EQ(symlink(target.c_str(), full.c_str()), 0);
    return full;
  }

  // Must stay declared before root_, which is initialised from it.
  hmr::testing::TempDir dir_;
  const std::string root_ = dir_.path();
};

}  // namespace hmr::files::testing
