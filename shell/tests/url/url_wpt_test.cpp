// Runs the web-platform-tests URL cases in tests/data/wpt through the parser, one test per case,
// named by the case's index among its file's objects: urltestdata.json (whole URLs) and
// toascii.json (hosts, each as "https://{input}/x"). toascii.json is the newer of the two and
// holds where they disagree.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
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

constexpr const char* kUrlTestData = VORN_TEST_DATA_DIR "/wpt/urltestdata.json";
constexpr const char* kToAsciiData = VORN_TEST_DATA_DIR "/wpt/toascii.json";

std::vector<WptCase> load_cases(const char* path) {
  std::ifstream file(path);
  std::vector<WptCase> cases;
  if (!file) return cases;
  const nlohmann::json all = nlohmann::json::parse(file);
  for (const nlohmann::json& entry : all) {
    if (!entry.is_object()) continue;  // plain strings are comments
    cases.push_back({cases.size(), entry});
  }
  return cases;
}

// urltestdata.json predates the rule of toascii.json that a label beginning with "xn--" must be
// valid Punycode of a valid label; it still expects these hosts to parse. They are failures now:
// "xn--" decodes to nothing, "xn--pokxncvks" to compatibility characters that the mapping step
// would have replaced.
bool has_superseded_label(const nlohmann::json& data) {
  static const std::set<std::string> kInvalidAceLabels = {"xn--", "xn--pokxncvks"};
  if (!data.contains("hostname")) return false;
  std::istringstream labels(data.at("hostname").get<std::string>());
  for (std::string label; std::getline(labels, label, '.');) {
    if (kInvalidAceLabels.contains(label)) return true;
  }
  return false;
}

class UrlWptTest : public testing::TestWithParam<WptCase> {};

TEST_P(UrlWptTest, MatchesExpectedRecord) {
  nlohmann::json data = GetParam().data;
  if (has_superseded_label(data)) {
    data = {{"input", data.at("input")}, {"base", data.at("base")}, {"failure", true}};
  }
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

std::string case_name(const testing::TestParamInfo<WptCase>& info) {
  return "Case" + std::to_string(info.param.index);
}

INSTANTIATE_TEST_SUITE_P(UrlTestData, UrlWptTest, testing::ValuesIn(load_cases(kUrlTestData)),
                         case_name);

class UrlToAsciiTest : public testing::TestWithParam<WptCase> {};

TEST_P(UrlToAsciiTest, HostMatchesExpectedOutput) {
  const nlohmann::json& data = GetParam().data;
  const std::string input = "https://" + data.at("input").get<std::string>() + "/x";
  SCOPED_TRACE("input: " + nlohmann::json(input).dump());
  const std::optional<Url> url = parse(input);
  if (data.at("output").is_null()) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href() : "");
    return;
  }
  ASSERT_TRUE(url.has_value()) << "expected host " << data.at("output").dump();
  EXPECT_EQ(url->host(), data.at("output").get<std::string>());
  EXPECT_EQ(url->pathname(), "/x");
}

INSTANTIATE_TEST_SUITE_P(ToAscii, UrlToAsciiTest, testing::ValuesIn(load_cases(kToAsciiData)),
                         case_name);

// Guards against a data file silently going missing, which would leave no cases above.
TEST(UrlWptDataTest, DataFilesHaveCases) {
  EXPECT_GT(load_cases(kUrlTestData).size(), 500u) << "read from " << kUrlTestData;
  EXPECT_GT(load_cases(kToAsciiData).size(), 40u) << "read from " << kToAsciiData;
}

}  // namespace
}  // namespace vorn::url
