// Helpers of the clipboard tests: a scratch folder and a scripted clipboard.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/clipboard_source.h"

namespace hmr::clipboard::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hmr-clip-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A clipboard whose owner answers from a table, and which records what was
// asked of it.
class FakeClipboard final : public ClipboardSource {
 public:
  // Offers `target` with `reply`; the offer order is the order of calls.
  FakeClipboard& offer(const std::string& target, ClipboardReply reply) {
    offered_.push_back(target);
    replies_[target] = std::move(reply);
    return *this;
  }
  FakeClipboard& offer(const std::string& target, const std::string& bytes) {
    return offer(target, ClipboardReply{0, bytes});
  }
  FakeClipboard& with_text(ClipboardReply reply) {
    text_ = std::move(reply);
    return *this;
  }
  FakeClipboard& with_text(const std::string& text) { return with_text(ClipboardReply{0, text}); }
  FakeClipboard& with_targets_error(int code) {
    targets_error_ = code;
    return *this;
  }

  ClipboardTargets targets() override {
    asked_.push_back("TARGETS");
    if (targets_error_ != 0) return ClipboardTargets{targets_error_, {}};
    return ClipboardTargets{0, offered_};
  }
  ClipboardReply contents(const std::string& target) override {
    asked_.push_back(target);
    auto it = replies_.find(target);
    return it == replies_.end() ? ClipboardReply{} : it->second;
  }
  ClipboardReply text() override {
    asked_.push_back("TEXT");
    return text_;
  }

  const std::vector<std::string>& asked() const { return asked_; }

 private:
  std::vector<std::string> offered_;
  std::map<std::string, ClipboardReply> replies_;
  ClipboardReply text_;
  int targets_error_ = 0;
  std::vector<std::string> asked_;
};

}  // namespace hmr::clipboard::testing
