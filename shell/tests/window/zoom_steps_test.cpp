#include "core/window/zoom_steps.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

struct ZoomCase {
  double current;
  double in;
  double out;
};

TEST(ZoomSteps, StepToTheNeighbouringLevel) {
  const ZoomCase cases[] = {
      {1.0, 1.1, 0.9},         // actual size
      {0.67, 0.75, 0.5},       // a step as stored
      {0.6700001, 0.75, 0.5},  // the same step after a round trip through a double
      {1.2, 1.25, 1.1},        // between two steps, set by a page
      {0.3, 0.5, 0.3},         // the smallest step stays
      {3.0, 3.0, 2.5},         // the largest step stays
      {0.1, 0.3, 0.1},         // below every step: out does not jump up
      {5.0, 5.0, 3.0},         // above every step: in does not jump down
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_in(c.current), c.in) << c.current;
    EXPECT_DOUBLE_EQ(zoom_out(c.current), c.out) << c.current;
  }
}

}  // namespace
}  // namespace vorn
