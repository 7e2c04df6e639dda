/*
 * Opens libcurl, libarchive and libcrypto at run time and hands out tables of their functions. On
 * its first call each accessor fills a `Loaded` table through an `Opened`, and `result_of` turns
 * it into a pointer or the loader's text. The outcome, failure included, is kept in a local
 * static, so later calls repeat it without another attempt; concurrent first callers wait for the
 * one that builds it. The libraries are never closed, so the function pointers stay usable.
 */
#include "transcode/install_libraries.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <string>

namespace hmr::transcode {
namespace {

// The names the program was built against; the headers above are theirs.
static_assert(OPENSSL_VERSION_MAJOR == 3, "libcrypto.so.3 is opened by name");
static_assert(ARCHIVE_VERSION_NUMBER >= 3000000 && ARCHIVE_VERSION_NUMBER < 4000000,
              "libarchive.so.13 is opened by name");
constexpr const char* kCurlName = "libcurl.so.4";
constexpr const char* kArchiveName = "libarchive.so.13";
constexpr const char* kCryptoName = "libcrypto.so.3";

// Opens a library for good and finds its functions by name.
class Opened {
 public:
  // RTLD_NOW binds the library's functions at once, so an unmet dependency fails here rather than
  // in a later call; RTLD_LOCAL keeps its symbols out of other libraries' lookups.
  explicit Opened(const char* name) : name_(name), handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) failure_ = loader_text();
  }

  // The first failure sticks and later calls do nothing, so the text names the first missing
  // function. `Fn` comes from the table's field, so field and symbol must have the same signature.
  template <typename Fn>
  void find(Fn& function, const char* symbol) {
    if (!handle_ || !failure_.empty()) return;
    // Clears any older error, so that the text read after a failed `dlsym` is its own.
    dlerror();
    void* address = dlsym(handle_, symbol);
    if (!address) {
      failure_ = loader_text();
      return;
    }
    function = reinterpret_cast<Fn>(address);
  }

  // Empty when the library and every function asked for were found.
  const std::string& failure() const { return failure_; }

 private:
  std::string loader_text() const {
    const char* text = dlerror();
    return text ? std::string(text) : std::string(name_) + ": cannot be opened";
  }

  const char* name_;
  void* handle_;
  std::string failure_;
};

template <typename Functions>
struct Loaded {
  Functions functions{};
  std::string failure;
};

template <typename Functions>
Result<const Functions*> result_of(const Loaded<Functions>& loaded) {
  // A failure can leave the table half filled, so only the error goes out. `loaded` must be a
  // static, because the pointer returned below leads into it.
  if (!loaded.failure.empty()) return Error{loaded.failure};
  return &loaded.functions;
}

}  // namespace

Result<const CurlFunctions*> curl_library() {
  static const Loaded<CurlFunctions> loaded = [] {
    Loaded<CurlFunctions> l;
    Opened lib(kCurlName);
    CurlFunctions& f = l.functions;
    lib.find(f.global_init, "curl_global_init");
    lib.find(f.easy_init, "curl_easy_init");
    lib.find(f.easy_cleanup, "curl_easy_cleanup");
    lib.find(f.easy_setopt, "curl_easy_setopt");
    lib.find(f.easy_getinfo, "curl_easy_getinfo");
    lib.find(f.easy_perform, "curl_easy_perform");
    lib.find(f.easy_strerror, "curl_easy_strerror");
    lib.find(f.version_info, "curl_version_info");
    l.failure = lib.failure();
    return l;
  }();
  return result_of(loaded);
}

Result<const ArchiveFunctions*> archive_library() {
  static const Loaded<ArchiveFunctions> loaded = [] {
    Loaded<ArchiveFunctions> l;
    Opened lib(kArchiveName);
    ArchiveFunctions& f = l.functions;
    lib.find(f.read_new, "archive_read_new");
    lib.find(f.read_free, "archive_read_free");
    lib.find(f.read_support_filter_xz, "archive_read_support_filter_xz");
    lib.find(f.read_support_format_tar, "archive_read_support_format_tar");
    lib.find(f.read_support_format_gnutar, "archive_read_support_format_gnutar");
    lib.find(f.read_open_fd, "archive_read_open_fd");
    lib.find(f.read_next_header, "archive_read_next_header");
    lib.find(f.read_data, "archive_read_data");
    lib.find(f.error_string, "archive_error_string");
    lib.find(f.error_number, "archive_errno");
    lib.find(f.entry_size_is_set, "archive_entry_size_is_set");
    lib.find(f.entry_size, "archive_entry_size");
    lib.find(f.entry_filetype, "archive_entry_filetype");
    lib.find(f.entry_pathname, "archive_entry_pathname");
    l.failure = lib.failure();
    return l;
  }();
  return result_of(loaded);
}

Result<const DigestFunctions*> digest_library() {
  static const Loaded<DigestFunctions> loaded = [] {
    Loaded<DigestFunctions> l;
    Opened lib(kCryptoName);
    DigestFunctions& f = l.functions;
    // A further function needs a field in the table and a line here. One missing name fails the
    // whole library, and `new_digest` then gives no context.
    lib.find(f.context_new, "EVP_MD_CTX_new");
    lib.find(f.context_free, "EVP_MD_CTX_free");
    lib.find(f.sha256, "EVP_sha256");
    lib.find(f.init, "EVP_DigestInit_ex");
    lib.find(f.update, "EVP_DigestUpdate");
    lib.find(f.finish, "EVP_DigestFinal_ex");
    l.failure = lib.failure();
    return l;
  }();
  return result_of(loaded);
}

}  // namespace hmr::transcode
