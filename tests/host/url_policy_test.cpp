#include "host/url_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hmr::host {
namespace {

using namespace std::string_literals;

struct UrlCase {
  std::string url;
  bool allowed;
};

TEST(UrlPolicy, OpensWebMailAndTelephoneOnly) {
  const std::vector<UrlCase> cases = {
      {"https://example.org/a?b=1#c", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG/", true},  // schemes compare without regard to case
      {"https://", true},
      {"mailto:someone@example.org?subject=Hallo Welt", true},
      {"MailTo:someone@example.org", true},
      {"tel:+41440000000", true},
      {"tel:1", true},
      // Another platform's store, local files and everything else stay closed.
      {"ms-windows-store://pdp/?ProductId=9n4wgh0z6vhq", false},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"ftp://example.org/x", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"smb://host/share", false},
      {"app://localhost/index.html", false},
      {"about:blank", false},
      // Not a URI with a scheme at all.
      {"", false},
      {":", false},
      {"https", false},
      {"//example.org/x", false},
      {"/etc/passwd", false},
      {" https://example.org", false},
      {"1http://example.org", false},
      {"ht tp://example.org", false},
      {"C:\\Windows\\notepad.exe", false},
      // A web address without its "//" authority part.
      {"https:example.org", false},
      {"http:/example.org", false},
      // Control characters never belong to a URI.
      {"https://example.org\n--new-window", false},
      {"https://example.org/\tx", false},
      {"https://example.org/\x7f", false},
      {"https://example.org\0.evil"s, false},
      {"mailto:a@b\r\nbcc:c@d", false},
  };
  for (const UrlCase& c : cases) {
    EXPECT_EQ(may_open_url(c.url), c.allowed) << '"' << c.url << '"';
  }
}

TEST(UrlPolicy, SchemeFollowsTheUriGrammar) {
  struct Case {
    std::string url;
    std::optional<std::string> scheme;
  };
  const std::vector<Case> cases = {
      {"HTTPS://x", "https"},
      {"a+b-c.d9:rest", "a+b-c.d9"},
      {"mailto:", "mailto"},
      {"x:", "x"},
      {"1abc:x", std::nullopt},   // must start with a letter
      {"+abc:x", std::nullopt},
      {"ab_c:x", std::nullopt},   // "_" is not a scheme character
      {"abc", std::nullopt},      // no colon
      {":x", std::nullopt},       // empty scheme
      {"a/b:c", std::nullopt},    // a path before the colon
      {"\xc3\xa4:x", std::nullopt},  // non-ASCII letter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uri_scheme(c.url), c.scheme) << '"' << c.url << '"';
  }
}

}  // namespace
}  // namespace hmr::host
