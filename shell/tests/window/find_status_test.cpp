#include "core/window/find_status.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(FindStatus, NamesTheCount) {
  const struct {
    std::optional<unsigned> matches;
    const char* label;
  } cases[] = {
      {std::nullopt, ""},  // nothing searched yet
      {0, "No matches"},
      {1, "1 match"},
      {2, "2 matches"},
      {kFindMatchLimit, "1000 matches"},
      {kFindMatchLimit + 1, "More than 1000 matches"},
      {~0U, "More than 1000 matches"},  // what the page reports when it stopped counting
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_status_label(c.matches), c.label) << c.matches.value_or(12345);
  }
}

}  // namespace
}  // namespace vorn
