/*
 * Covers how the main window is sized and placed, first as arithmetic and then as calls on a
 * window host. The setup hook is run against a fake that logs each request, which pins both the
 * order of the calls and where the hook stops. The last test checks the minimum size and the
 * centred position together, since the second is computed from the first.
 */
#include "core/window/window_placement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

// Fractions are dropped: 1366 * 3 / 4 is 1024.5 and gives 1024. The largest 32-bit size must not
// wrap on the way, though three times it no longer fits in 32 bits.
TEST(WindowPlacement, TakesThreeQuartersTruncated) {
  const struct {
    PhysicalSize monitor;
    PhysicalSize expected;
  } cases[] = {
      {{1920, 1080}, {1440, 810}},
      {{2880, 1800}, {2160, 1350}},
      {{1366, 768}, {1024, 576}},
      {{1023, 767}, {767, 575}},
      {{0, 0}, {0, 0}},
      {{1, 3}, {0, 2}},
      {{4294967295u, 4294967295u}, {3221225471u, 3221225471u}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placement_size(c.monitor), c.expected) << c.monitor.width << "x" << c.monitor.height;
  }
}

// Records what the hook asks of the window host, in order.
class FakeHost final : public SetupHost, public PlacementWindow {
 public:
  void subscribe_deep_links(DeepLinkHandler handler) override {
    calls.push_back("subscribe");
    subscriber = std::move(handler);
  }
  // The fake is host and window in one, so calls on both land in the same list and their order can
  // be compared.
  PlacementWindow* web_view_window(std::string_view label) override {
    calls.push_back("lookup " + std::string(label));
    return has_window ? this : nullptr;
  }
  std::optional<PhysicalSize> current_monitor_size() override {
    calls.push_back("monitor");
    return monitor;
  }
  bool set_inner_size(PhysicalSize size) override {
    calls.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    return size_succeeds;
  }
  bool center() override {
    calls.push_back("center");
    return true;
  }

  bool has_window = true;
  std::optional<PhysicalSize> monitor = PhysicalSize{1920, 1080};
  bool size_succeeds = true;
  std::vector<std::string> calls;
  DeepLinkHandler subscriber;
};

// A missing window or monitor ends the placement early, but a failed resize does not: centring is
// still requested. Subscribing comes before any of these exits, so deep links work in all four
// cases.
TEST(SetupHook, SubscribesFirstThenSizesThenCentres) {
  struct Case {
    const char* name;
    bool has_window;
    std::optional<PhysicalSize> monitor;
    bool size_succeeds;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"normal",
       true,
       PhysicalSize{1920, 1080},
       true,
       {"subscribe", "lookup main", "monitor", "size 1440x810", "center"}},
      {"size fails, centring still asked",
       true,
       PhysicalSize{1366, 768},
       false,
       {"subscribe", "lookup main", "monitor", "size 1024x576", "center"}},
      {"no monitor", true, std::nullopt, true, {"subscribe", "lookup main", "monitor"}},
      {"no window", false, PhysicalSize{1920, 1080}, true, {"subscribe", "lookup main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.has_window = c.has_window;
    host.monitor = c.monitor;
    host.size_succeeds = c.size_succeeds;
    int delivered = 0;
    run_setup_hook(host, [&](const std::vector<std::string>&) { ++delivered; });
    EXPECT_EQ(host.calls, c.calls);
    // The relay is subscribed whatever happened to the placement.
    ASSERT_TRUE(host.subscriber);
    // Calls the stored handler as the host would, to show that it reaches the callback given to
    // the hook.
    host.subscriber({"vorn://x?y"});
    EXPECT_EQ(delivered, 1);
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(WindowPlacement, TheMinimumShrinksOnlyWhereTheWorkAreaCannotHoldItWithTheFrame) {
  // Totals for both sides together: the work area loses 2 in width and 24 in height.
  const FrameSize openbox{2, 24};
  const struct {
    const char* name;
    Area work_area;
    FrameSize frame;
    std::pair<int, int> minimum;
    // The frame counts towards the centring: on the normal screen x is (1920 - 802) / 2 = 559 and
    // y is (1080 - 624) / 2 = 228. The work area's origin is then added, so the second monitor
    // gives 1920 + 111 = 2031.
    std::pair<int, int> position;  // of a window of that minimum size, centred
  } cases[] = {
      {"a normal screen", {0, 0, 1920, 1080}, openbox, {800, 600}, {559, 228}},
      {"a panel at the top", {0, 30, 1920, 1050}, openbox, {800, 600}, {559, 243}},
      {"GDK_SCALE=2 on 1920x1080", {0, 0, 960, 540}, openbox, {800, 516}, {79, 0}},
      {"an 800x600 screen", {0, 0, 800, 600}, openbox, {798, 576}, {0, 0}},
      {"exactly room for it", {0, 0, 802, 624}, openbox, {800, 600}, {0, 0}},
      {"a second monitor", {1920, 0, 1024, 600}, openbox, {800, 576}, {2031, 0}},
      {"no frame", {0, 0, 800, 600}, {0, 0}, {800, 600}, {0, 0}},
      {"a frame larger than the screen", {0, 0, 20, 20}, {40, 40}, {1, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    // Each side is the smaller of the wanted size and the room inside the frame, but at least 1: a
    // height of 540 leaves 516, and 20 - 40 gives 1.
    const auto minimum = fitted_minimum({800, 600}, c.work_area, c.frame);
    EXPECT_EQ(minimum, c.minimum) << c.name;
    // When even that minimum overflows, the position stays at the work area's origin instead of
    // going negative.
    EXPECT_EQ(centred_position(minimum, c.work_area, c.frame), c.position) << c.name;
  }
}

}  // namespace
}  // namespace vorn
