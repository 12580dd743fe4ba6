#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace vorn {

// How often a page may be loaded again by itself after its web process died: at most
// `max_reloads` within any `window` of time. Past that the window shows an error page instead,
// so a page that kills its process on every load cannot keep the window reloading for ever.
class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadBudget(std::size_t max_reloads, Clock::duration window)
      : max_reloads_(max_reloads), window_(window) {}

  // True, and counts the reload, when one more reload at `now` stays within the budget.
  bool take(Clock::time_point now);

 private:
  std::size_t max_reloads_;
  Clock::duration window_;
  std::deque<Clock::time_point> recent_;
};

// The budget of the main window: three reloads within a minute.
inline constexpr std::size_t kCrashReloadsAllowed = 3;
inline constexpr std::chrono::seconds kCrashReloadWindow{60};

}  // namespace vorn
