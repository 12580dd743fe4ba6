// Runs the web-platform-tests URL parsing cases (read in place from the shared test data) through
// the parser, one test per case, named by the case's index among the file's objects.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/url/url.hpp"

namespace vorn::url {
namespace {

struct WptCase {
  std::size_t index = 0;
  nlohmann::json data;
};

// Shows the case's input, not its bytes, when a case fails.
void PrintTo(const WptCase& wpt_case, std::ostream* os) { *os << wpt_case.data.at("input").dump(); }

std::vector<WptCase> LoadCases() {
  std::ifstream file(VORN_SHARED_DATA_DIR "/wpt/urltestdata.json");
  std::vector<WptCase> cases;
  if (!file) return cases;
  const nlohmann::json all = nlohmann::json::parse(file);
  for (const nlohmann::json& entry : all) {
    if (!entry.is_object()) continue;  // plain strings are comments
    cases.push_back({cases.size(), entry});
  }
  return cases;
}

class UrlWptTest : public testing::TestWithParam<WptCase> {};

TEST_P(UrlWptTest, MatchesExpectedRecord) {
  const nlohmann::json& data = GetParam().data;
  const std::string input = data.at("input").get<std::string>();
  SCOPED_TRACE("input: " + nlohmann::json(input).dump() + " base: " + data.at("base").dump());

  std::optional<Url> base;
  if (!data.at("base").is_null()) {
    base = parse(data.at("base").get<std::string>());
    // A base that does not parse makes the whole case fail, as the URL constructor throws.
    if (!base) {
      EXPECT_TRUE(data.value("failure", false)) << "base failed to parse";
      return;
    }
  }
  const std::optional<Url> url = parse(input, base ? &*base : nullptr);
  if (data.value("failure", false)) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href() : "");
    return;
  }
  ASSERT_TRUE(url.has_value()) << "expected " << data.at("href").get<std::string>();
  EXPECT_EQ(url->href(), data.at("href").get<std::string>());
  EXPECT_EQ(url->protocol(), data.at("protocol").get<std::string>());
  EXPECT_EQ(url->username(), data.at("username").get<std::string>());
  EXPECT_EQ(url->password(), data.at("password").get<std::string>());
  EXPECT_EQ(url->host(), data.at("host").get<std::string>());
  EXPECT_EQ(url->hostname(), data.at("hostname").get<std::string>());
  EXPECT_EQ(url->port(), data.at("port").get<std::string>());
  EXPECT_EQ(url->pathname(), data.at("pathname").get<std::string>());
  EXPECT_EQ(url->search(), data.at("search").get<std::string>());
  EXPECT_EQ(url->hash(), data.at("hash").get<std::string>());
  if (data.contains("origin")) {
    EXPECT_EQ(url->origin(), data.at("origin").get<std::string>());
  }
  // The serialisation must read back as itself.
  const std::optional<Url> reparsed = parse(url->href());
  ASSERT_TRUE(reparsed.has_value());
  EXPECT_EQ(reparsed->href(), url->href());
}

INSTANTIATE_TEST_SUITE_P(UrlTestData, UrlWptTest, testing::ValuesIn(LoadCases()),
                         [](const testing::TestParamInfo<WptCase>& info) {
                           return "Case" + std::to_string(info.param.index);
                         });

// Guards against the data file silently going missing, which would leave no cases above.
TEST(UrlWptDataTest, DataFileHasCases) {
  EXPECT_GT(LoadCases().size(), 500u) << "read from " VORN_SHARED_DATA_DIR "/wpt/urltestdata.json";
}

}  // namespace
}  // namespace vorn::url
