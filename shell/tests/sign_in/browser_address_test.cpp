/*
 * Runs a table of addresses through browser_launch and checks both parts of its answer, the
 * address to open and the reason for a refusal. An accepted address comes back as the parser
 * writes it, so it can differ from the input in case, escapes and host form. Malformed text,
 * control characters and outer spaces count as invalid, while a well-formed address whose scheme
 * or host is outside the rules is not allowed.
 */
#include "core/sign_in/browser_address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

using namespace std::string_view_literals;

TEST(BrowserAddress, OpensOnlyWebAddressesAsTheParserWritesThem) {
  const auto invalid = std::optional<std::string_view>(kInvalidAddressReason);
  const auto refused = std::optional<std::string_view>(kAddressNotAllowedReason);
  const struct {
    std::string_view address;
    std::string_view launched;  // empty when refused
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"https://accounts.example/o/oauth2/auth?x=1",
       "https://accounts.example/o/oauth2/auth?x=1",
       {}},
      {"HTTPS://Accounts.Example/", "https://accounts.example/", {}},
      {"https://example.test", "https://example.test/", {}},
      {"https://127.0.0.1:47480/a b\"c'd", "https://127.0.0.1:47480/a%20b%22c'd", {}},
      {"https://127.0.0.1/?q=a b&t='x'#f g", "https://127.0.0.1/?q=a%20b&t=%27x%27#f%20g", {}},
      {"http://127.0.0.1:47480/auth/v1/authorize", "http://127.0.0.1:47480/auth/v1/authorize", {}},
      {"http://127.1.2.3/", "http://127.1.2.3/", {}},
      {"http://0x7f.1/", "http://127.0.0.1/", {}},
      {"http://localhost:9480/", "http://localhost:9480/", {}},
      {"http://[::1]:8080/", "http://[::1]:8080/", {}},
      // A handler that reads `\` as a character of the userinfo would go to evil.example.
      {"http://127.0.0.1\\@evil.example/", "http://127.0.0.1/@evil.example/", {}},
      {"http://evil.example@127.0.0.1/", "http://evil.example@127.0.0.1/", {}},
      {"https://bücher.example/", "https://xn--bcher-kva.example/", {}},
      {"http://example.test/", "", refused},
      {"http://127.0.0.1.example.test/", "", refused},
      {"http://127.0.0.1%2eexample.test/", "", refused},
      {"http://[::2]/", "", refused},
      {"file:///etc/passwd", "", refused},
      {"smb://127.0.0.1/share", "", refused},
      {"vorn://oauth/callback?code=x", "", refused},
      {"javascript:alert(1)", "", refused},
      {"data:text/html,x", "", refused},
      {"ftp://127.0.0.1/", "", refused},
      {"", "", invalid},
      {"not a url at all", "", invalid},
      {"https://[::1", "", invalid},
      {" https://example.test/", "", invalid},
      {"https://example.test/ ", "", invalid},
      {"https://example.test/\n", "", invalid},
      {"ht\ttps://example.test/", "", invalid},
      {"\x01https://example.test/", "", invalid},
      // A control character anywhere: a C string ends at the NUL, the parser would escape it.
      {"http://evil.example\0@127.0.0.1/"sv, "", invalid},
      {"https://127.0.0.1\0.evil.example/"sv, "", invalid},
      {"https://example.test/a\0b"sv, "", invalid},
      {"https://example.test/?q=\0"sv, "", invalid},
      {"https://example.test/#\0"sv, "", invalid},
      {"https://us\x1f"
       "er@example.test/",
       "", invalid},
      {"https://example.test/\x7f", "", invalid},
      {"https://example.test/?q=\x1b[0m", "", invalid},
  };
  for (const auto& c : cases) {
    const auto launch = browser_launch(c.address);
    EXPECT_EQ(launch.refusal, c.refusal) << c.address;
    // A refusal must also leave href empty, not just give a reason.
    EXPECT_EQ(launch.href, c.launched) << c.address;
  }
}

}  // namespace
}  // namespace vorn
