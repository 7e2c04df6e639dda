// Helpers of the clipboard tests: the common temporary folder, the real
// services with a store of their own, pictures and a scripted clipboard.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clipboard/clipboard_reader.h"
#include "clipboard/clipboard_source.h"
#include "clipboard/pasted_image_store.h"
#include "test_env.h"

namespace hmr::clipboard::testing {

using hmr::testing::read_text;
using hmr::testing::TempDir;
using hmr::testing::write_text;

// The import's real services, with pasted images stored under `temp_dir`
// instead of the system's temporary folder.
inline ClipboardImportServices import_services_storing_in(std::string temp_dir) {
  ClipboardImportServices services = default_import_services();
  services.save = [temp_dir = std::move(temp_dir)](std::string_view name,
                                                   std::string_view bytes) {
    PastedImageStoreSetup setup = default_store_setup();
    setup.temp_dir = temp_dir;
    return save_pasted_image(setup, name, bytes);
  };
  return services;
}

// `size` little-endian bytes of `value`; bytes beyond its four are zero.
inline void put_le(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>(i < 4 ? (value >> (8 * i)) & 0xFF : 0);
}

// A bottom-up 24-bit BMP with the given BGR rows (top row first), each row
// padded to four bytes, as a bitmap target delivers it.
inline std::string bmp24(int width, const std::vector<std::string>& rows_top_first) {
  const int height = static_cast<int>(rows_top_first.size());
  const int stride = (width * 3 + 3) & ~3;
  std::string pixels;
  for (int row = height - 1; row >= 0; --row) {
    std::string line = rows_top_first[row];
    line.resize(stride, '\0');
    pixels += line;
  }
  std::string file = "BM";
  put_le(file, 14 + 40 + static_cast<std::uint32_t>(pixels.size()), 4);
  put_le(file, 0, 4);
  put_le(file, 54, 4);
  put_le(file, 40, 4);
  put_le(file, static_cast<std::uint32_t>(width), 4);
  put_le(file, static_cast<std::uint32_t>(height), 4);
  put_le(file, 1, 2);
  put_le(file, 24, 2);
  put_le(file, 0, 4);
  put_le(file, static_cast<std::uint32_t>(pixels.size()), 4);
  put_le(file, 0, 16);
  return file + pixels;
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
