/*
 * Builds an AppContext from several spellings of the remote URL and checks that the origins it
 * stores are in serialised form, with a lower-case host, dotted IPv4 address and no default port.
 */
#include "core/startup/app_context.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vorn {
namespace {

TEST(AppContext, BridgeOriginsAreWhatPagesReport) {
  static const std::array<std::uint8_t, 4096> kIcon{};
  const struct {
    const char* remote_url;
    const char* origin;
  } cases[] = {
      {"https://app.example.com", "https://app.example.com"},
      {"https://App.Example.COM", "https://app.example.com"},
      {"https://app.example.com:443", "https://app.example.com"},
      {"https://app.example.com:0443", "https://app.example.com"},
      {"https://127.0.0.1:47443", "https://127.0.0.1:47443"},
      {"https://0x7f.1:8443", "https://127.0.0.1:8443"},
  };
  for (const auto& c : cases) {
    CompiledInputs inputs{{}, kIcon, c.remote_url, "", false, std::nullopt};
    const AppContext context = build_app_context(inputs);
    // Port 0443 reads as the number 443, the https default, and is dropped; 47443 and 8443 stay.
    EXPECT_EQ(context.access.remote_origin, c.origin) << c.remote_url;
    // Comparing whole vectors also fixes the order and rules out extra origins.
    EXPECT_EQ(context.access.bridge_origins,
              (std::vector<std::string>{"vorn-app://localhost", c.origin}));
  }
}

}  // namespace
}  // namespace vorn
