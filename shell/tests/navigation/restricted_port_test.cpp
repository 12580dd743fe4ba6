#include "core/navigation/restricted_port.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(RestrictedPort, KnowsThePortsTheWebViewRefuses) {
  const struct {
    const char* address;
    bool restricted;
  } cases[] = {
      {"https://app.example.com:6000/", true},  // X11
      {"https://app.example.com:25", true},     // mail
      {"http://127.0.0.1:9/", true},
      {"https://app.example.com:10080/", true},  // the last of the list
      {"https://app.example.com:1/", true},      // the first
      {"https://app.example.com:06000/", true},
      {"https://app.example.com/", false},
      {"https://app.example.com:443/", false},
      {"http://app.example.com:80/", false},
      {"https://127.0.0.1:47443/", false},
      {"https://app.example.com:6001/", false},
      {"https://app.example.com:10081/", false},
      {"ftp://app.example.com:25/", false},  // only web addresses are loaded
      {"vorn-app://localhost:25/", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_restricted_port(c.address), c.restricted) << c.address;
}

}  // namespace
}  // namespace vorn
