/*
 * Checks how deep links turn into page events, first the payload taken from a single link, then
 * the events sent for a list of links. A link without a payload yields no event, and the others
 * keep their order. The relay helper records what relay_deep_links emits, so the tests compare
 * plain lists.
 */
#include "core/sign_in/deep_link_relay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn {
namespace {

using Events = std::vector<std::pair<std::string, nlohmann::json>>;

// The list is returned as soon as relay_deep_links ends, so this relies on the callback running
// during that call. Name and payload are copied, as the view may not outlive the callback.
Events relay(const std::vector<std::string>& links) {
  Events events;
  relay_deep_links(links, [&](std::string_view name, const nlohmann::json& payload) {
    events.emplace_back(std::string(name), payload);
  });
  return events;
}

// A non-empty fragment wins over the query, and an empty one falls back to it: ?code=q#frag gives
// frag, but ?code=q# gives code=q. With both empty, as in ?#, there is no payload.
TEST(DeepLinkRelay, PayloadIsFragmentElseQueryElseNothing) {
  const struct {
    const char* link;
    std::optional<std::string> payload;
  } cases[] = {
      {"vorn://oauth/callback?code=abc", "code=abc"},
      {"vorn://oauth/callback#access_token=t&x=1", "access_token=t&x=1"},
      {"vorn://oauth/callback?code=q#frag", "frag"},
      {"vorn://oauth/callback?code=q#", "code=q"},
      {"vorn://oauth/callback?#", std::nullopt},
      {"vorn://oauth/callback", std::nullopt},
      {"vorn://oauth/callback?", std::nullopt},
      {"vorn://elsewhere/path?code=1", "code=1"},
      {"vorn:opaque?code=2", "code=2"},
      {"vorn://oauth/callback?code=a%20b#", "code=a%20b"},
      // The parsed text is relayed: spaces are percent-encoded, escapes stay escaped.
      {"vorn://oauth/callback?code=a b", "code=a%20b"},
      {"vorn://oauth/callback?error_description=%E2%9C%93", "error_description=%E2%9C%93"},
      {"vorn://oauth/callback#a b", "a%20b"},
      {"not a url", std::nullopt},
      {"", std::nullopt},
      {"://missing-scheme?x=1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deep_link_payload(c.link), c.payload) << c.link;
  }
}

TEST(DeepLinkRelay, EmitsOneEventPerUsableLinkInOrder) {
  const Events events = relay({"garbage", "vorn://oauth/callback?code=1", "vorn://x",
                               "vorn://oauth/callback#code=2", "vorn://oauth/callback?code=3"});
  const Events expected = {
      {"oauth-callback", "code=1"}, {"oauth-callback", "code=2"}, {"oauth-callback", "code=3"}};
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(relay({}).empty());
}

TEST(DeepLinkRelay, SurvivesHostileLinks) {
  std::string huge = "vorn://oauth/callback?code=" + std::string(4 * 1024 * 1024, 'a');
  const std::vector<std::string> links = {huge, std::string("vorn://x?\xff\xfe\x80", 12),
                                          std::string("vorn://x?a\0b", 12),
                                          "vorn://x?" + std::string(10000, '%')};
  const Events events = relay(links);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].second.get<std::string>().size(), huge.size() - 22);
  // Bytes that are not UTF-8 reach the page percent-encoded, never raw.
  EXPECT_EQ(events[1].second, "%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

}  // namespace
}  // namespace vorn
