// The inputs that the deep-link relay meets: callback links with and without query and fragment,
// spaces, escapes, bytes that are not UTF-8, opaque paths and very long links.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/url/url.hpp"

namespace vorn::url {
namespace {

struct ParseCase {
  std::string input;
  std::optional<std::string> href;  // nullopt: the input must fail to parse
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

void PrintTo(const ParseCase& parse_case, std::ostream* os) { *os << parse_case.input; }

class UrlParseTableTest : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlParseTableTest, ParsesToRecord) {
  const ParseCase& expected = GetParam();
  const std::optional<Url> url = parse(expected.input);
  if (!expected.href) {
    EXPECT_FALSE(url.has_value()) << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), *expected.href);
  EXPECT_EQ(url->query(), expected.query);
  EXPECT_EQ(url->fragment(), expected.fragment);
  const std::optional<Url> reparsed = parse(url->href());
  ASSERT_TRUE(reparsed.has_value());
  EXPECT_EQ(*reparsed, *url);
}

constexpr std::nullopt_t kNull = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    DeepLinks, UrlParseTableTest,
    testing::Values(
        // An empty fragment is present, not absent; the relay tells the two apart.
        ParseCase{"vorn://oauth/callback?code=a%20b#", "vorn://oauth/callback?code=a%20b#",
                  "code=a%20b", ""},
        ParseCase{"vorn://oauth/callback?code=abc", "vorn://oauth/callback?code=abc", "code=abc",
                  kNull},
        ParseCase{"vorn://oauth/callback#access_token=t&x=1",
                  "vorn://oauth/callback#access_token=t&x=1", kNull, "access_token=t&x=1"},
        ParseCase{"vorn://oauth/callback?#", "vorn://oauth/callback?#", "", ""},
        ParseCase{"vorn://oauth/callback", "vorn://oauth/callback", kNull, kNull},
        // Escapes are kept as they are, never decoded.
        ParseCase{"vorn://oauth/callback?code=a%2Fb%ZZ", "vorn://oauth/callback?code=a%2Fb%ZZ",
                  "code=a%2Fb%ZZ", kNull},
        // Inner spaces are escaped; outer spaces and C0 controls go, as do tabs and newlines.
        ParseCase{"vorn://oauth/callback?code=a b#c d", "vorn://oauth/callback?code=a%20b#c%20d",
                  "code=a%20b", "c%20d"},
        ParseCase{" \x01vorn://oauth/callback?x=1 \n", "vorn://oauth/callback?x=1", "x=1", kNull},
        ParseCase{"vorn://oauth/cal\tlback?co\nde=1\r", "vorn://oauth/callback?code=1", "code=1",
                  kNull},
        // Non-special scheme: the host keeps its case and the query its apostrophe.
        ParseCase{"vorn://OAuth/Callback?it's", "vorn://OAuth/Callback?it's", "it's", kNull},
        ParseCase{"https://Example.COM/?it's", "https://example.com/?it%27s", "it%27s", kNull},
        // Opaque paths.
        ParseCase{"vorn:opaque?x", "vorn:opaque?x", "x", kNull},
        ParseCase{"vorn:opaque #frag", "vorn:opaque%20#frag", kNull, "frag"},
        // UTF-8 is escaped byte by byte; each ill-formed sequence becomes one U+FFFD.
        ParseCase{"vorn://oauth/callback?q=\xC3\xA9", "vorn://oauth/callback?q=%C3%A9", "q=%C3%A9",
                  kNull},
        ParseCase{"vorn://oauth/callback?q=\xFF\xFE", "vorn://oauth/callback?q=%EF%BF%BD%EF%BF%BD",
                  "q=%EF%BF%BD%EF%BF%BD", kNull},
        ParseCase{"vorn://oauth/callback?q=\xE2\x82", "vorn://oauth/callback?q=%EF%BF%BD",
                  "q=%EF%BF%BD", kNull},
        ParseCase{"vorn://oauth/callback?q=\xE2\x82x", "vorn://oauth/callback?q=%EF%BF%BDx",
                  "q=%EF%BF%BDx", kNull},
        ParseCase{"vorn://oauth/callback#\xED\xA0\x80",
                  "vorn://oauth/callback#%EF%BF%BD%EF%BF%BD%EF%BF%BD", kNull,
                  "%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        ParseCase{"vorn://oauth/callback#\xC0\xAF\xF0\x9F\x92\xA9",
                  "vorn://oauth/callback#%EF%BF%BD%EF%BF%BD%F0%9F%92%A9", kNull,
                  "%EF%BF%BD%EF%BF%BD%F0%9F%92%A9"},
        ParseCase{"vorn:\xF4\x90\x80\x80", "vorn:%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD", kNull,
                  kNull},
        ParseCase{"vorn://h\xFF/", "vorn://h%EF%BF%BD/", kNull, kNull},
        ParseCase{std::string("vorn://oauth/callback?a\0b", 25), "vorn://oauth/callback?a%00b",
                  "a%00b", kNull},
        // Failures: no scheme, a special scheme without host, bad ports and addresses, and a
        // domain that is U+FFFD after decoding.
        ParseCase{"", kNull, kNull, kNull}, ParseCase{"oauth/callback?code=1", kNull, kNull, kNull},
        ParseCase{"\xFF", kNull, kNull, kNull}, ParseCase{"https://", kNull, kNull, kNull},
        ParseCase{"vorn://oauth:65536/", kNull, kNull, kNull},
        ParseCase{"vorn://oauth:1x/", kNull, kNull, kNull},
        ParseCase{"vorn://[::1/", kNull, kNull, kNull},
        ParseCase{"https://h\xFF/", kNull, kNull, kNull},
        ParseCase{"https://256.0.0.1/", kNull, kNull, kNull}));

TEST(UrlParseTest, GettersFollowTheUrlApi) {
  const std::optional<Url> url = parse("HTTPS://user:pa%20ss@[0:0::1]:8443/a/./b/../c?q#f");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "https://user:pa%20ss@[::1]:8443/a/c?q#f");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "pa%20ss");
  EXPECT_EQ(url->host(), "[::1]:8443");
  EXPECT_EQ(url->hostname(), "[::1]");
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->pathname(), "/a/c");
  EXPECT_EQ(url->search(), "?q");
  EXPECT_EQ(url->hash(), "#f");
  EXPECT_EQ(url->origin(), "https://[::1]:8443");
  EXPECT_FALSE(url->has_opaque_path());
  EXPECT_EQ(parse("vorn://oauth/callback")->origin(), "null");
}

TEST(UrlParseTest, ResolvesAgainstBase) {
  const std::optional<Url> base = parse("vorn://oauth/callback/step?x=1#y");
  ASSERT_TRUE(base.has_value());
  const std::optional<Url> sibling = parse("../done?code=2", &*base);
  ASSERT_TRUE(sibling.has_value());
  EXPECT_EQ(sibling->href(), "vorn://oauth/done?code=2");
  const std::optional<Url> fragment_only = parse("#z", &*base);
  ASSERT_TRUE(fragment_only.has_value());
  EXPECT_EQ(fragment_only->href(), "vorn://oauth/callback/step?x=1#z");
  const std::optional<Url> opaque_base = parse("vorn:opaque?x");
  ASSERT_TRUE(opaque_base.has_value());
  EXPECT_FALSE(parse("other", &*opaque_base).has_value());
}

// Long inputs go through in one pass; these would exhaust the stack or overflow a counter in a
// parser that recursed over segments or summed digits unchecked.
TEST(UrlParseTest, LongInputs) {
  const std::string code(4 << 20, 'a');
  const std::optional<Url> long_query = parse("vorn://oauth/callback?code=" + code);
  ASSERT_TRUE(long_query.has_value());
  EXPECT_EQ(long_query->query(), "code=" + code);

  std::string dot_segments = "http://h/";
  for (int i = 0; i < 200000; ++i) dot_segments += "seg/../";
  const std::optional<Url> collapsed = parse(dot_segments + "end");
  ASSERT_TRUE(collapsed.has_value());
  EXPECT_EQ(collapsed->pathname(), "/end");

  const std::optional<Url> zero_port = parse("http://h:" + std::string(1 << 20, '0') + "80/");
  ASSERT_TRUE(zero_port.has_value());
  EXPECT_EQ(zero_port->port(), "");
  EXPECT_FALSE(parse("http://h:" + std::string(1 << 20, '9') + "/").has_value());

  const std::optional<Url> long_ipv4 = parse("http://0x" + std::string(1 << 20, '0') + "1/");
  ASSERT_TRUE(long_ipv4.has_value());
  EXPECT_EQ(long_ipv4->hostname(), "0.0.0.1");
  EXPECT_FALSE(parse("http://1." + std::string(1 << 20, '9') + "/").has_value());

  std::string many_at_signs = "http://";
  for (int i = 0; i < 100000; ++i) many_at_signs += "u@";
  const std::optional<Url> credentials = parse(many_at_signs + "h/");
  ASSERT_TRUE(credentials.has_value());
  EXPECT_EQ(credentials->hostname(), "h");
  EXPECT_EQ(credentials->username().size(), 100000u + 99999u * 3u);

  const std::optional<Url> long_host = parse("http://" + std::string(1 << 20, 'A') + "/");
  ASSERT_TRUE(long_host.has_value());
  EXPECT_EQ(long_host->hostname(), std::string(1 << 20, 'a'));

  // Non-ASCII domains are refused past 64 KiB instead of being handed to UTS #46 processing.
  std::string labels;
  while (labels.size() < (64 << 10) - 8) labels += "\xC3\xBC.";
  EXPECT_EQ(parse("https://" + labels + "/")->hostname().substr(0, 9), "xn--tda.x");
  while (labels.size() < (1 << 20)) labels += "\xC3\xBC.";
  EXPECT_FALSE(parse("https://" + labels + "/").has_value());

  const std::optional<Url> invalid_bytes = parse("vorn:x#" + std::string(1 << 20, '\xFF'));
  ASSERT_TRUE(invalid_bytes.has_value());
  EXPECT_EQ(invalid_bytes->fragment()->size(), std::size_t{9} << 20);
}

}  // namespace
}  // namespace vorn::url
