/*
 * Checks which addresses may be opened in a browser and which of two reasons is given for the
 * rest. Text that is not a well-formed address gets kInvalidAddressReason, an address with a
 * scheme or host that is not permitted gets kAddressNotAllowedReason, and an empty optional means
 * that it may be opened.
 */
#include "core/browser_address.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(BrowserAddress, OpensOnlyWebAddresses) {
  const auto ok = std::optional<std::string_view>();
  const auto invalid = std::optional<std::string_view>(kInvalidAddressReason);
  const auto refused = std::optional<std::string_view>(kAddressNotAllowedReason);
  // Plain http passes for loopback hosts, but not for 127.0.0.1.example.test, which merely begins
  // like one. Spaces, line breaks and control characters around or inside an address make it
  // invalid, although many URL parsers silently remove them.
  const struct {
    const char* address;
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"https://accounts.example/o/oauth2/auth?x=1", ok},
      {"HTTPS://Accounts.Example/", ok},
      {"https://127.0.0.1:47480/a b\"c'd", ok},  // passed on as it is; the parser accepts it
      {"http://127.0.0.1:47480/auth/v1/authorize", ok},
      {"http://127.1.2.3/", ok},
      {"http://localhost:9480/", ok},
      {"http://[::1]:8080/", ok},
      {"http://example.test/", refused},
      {"http://127.0.0.1.example.test/", refused},
      {"http://[::2]/", refused},
      {"file:///etc/passwd", refused},
      {"smb://127.0.0.1/share", refused},
      {"vorn://oauth/callback?code=x", refused},
      {"javascript:alert(1)", refused},
      {"data:text/html,x", refused},
      {"ftp://127.0.0.1/", refused},
      {"", invalid},
      {"not a url at all", invalid},
      {"https://[::1", invalid},
      {" https://example.test/", invalid},
      {"https://example.test/\n", invalid},
      {"ht\ttps://example.test/", invalid},
      {"\x01https://example.test/", invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(browser_address_refusal(c.address), c.refusal) << c.address;
  }
}

}  // namespace
}  // namespace vorn
