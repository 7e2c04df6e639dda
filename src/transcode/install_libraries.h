// The libraries only an FFmpeg installation uses: libcurl (the download),
// libarchive (the tar.xz) and libcrypto (the SHA-256). They are opened the
// first time an installation needs them, not linked: loading and relocating
// them and what they pull in (TLS, LDAP, SSH) cost every start of the program
// some 10 ms before main. Any thread; each library is opened once and stays.
//
//   Result<const CurlFunctions*> curl = curl_library();
//   if (!curl) return curl.error();
//   CURL* handle = (*curl)->easy_init();
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include "base/result.h"

namespace hmr::transcode {

struct CurlFunctions {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_version_info) version_info;
};

struct ArchiveFunctions {
  decltype(&archive_read_new) read_new;
  decltype(&archive_read_free) read_free;
  decltype(&archive_read_support_filter_xz) read_support_filter_xz;
  decltype(&archive_read_support_format_tar) read_support_format_tar;
  decltype(&archive_read_support_format_gnutar) read_support_format_gnutar;
  decltype(&archive_read_open_fd) read_open_fd;
  decltype(&archive_read_next_header) read_next_header;
  decltype(&archive_read_data) read_data;
  decltype(&archive_error_string) error_string;
  decltype(&archive_errno) error_number;
  decltype(&archive_entry_size_is_set) entry_size_is_set;
  decltype(&archive_entry_size) entry_size;
  decltype(&archive_entry_filetype) entry_filetype;
  decltype(&archive_entry_pathname) entry_pathname;
};

struct DigestFunctions {
  decltype(&EVP_MD_CTX_new) context_new;
  decltype(&EVP_MD_CTX_free) context_free;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_DigestInit_ex) init;
  decltype(&EVP_DigestUpdate) update;
  decltype(&EVP_DigestFinal_ex) finish;
};

// The library's functions, or an error naming the library or the function
// that could not be found (the text of the dynamic loader).
Result<const CurlFunctions*> curl_library();
Result<const ArchiveFunctions*> archive_library();
Result<const DigestFunctions*> digest_library();

}  // namespace hmr::transcode
