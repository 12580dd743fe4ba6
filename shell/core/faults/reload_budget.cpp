/*
 * Counts recent reloads in a sliding window of time.
 */
#include "core/faults/reload_budget.hpp"

namespace vorn {

bool ReloadBudget::take(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  // A refused reload is not recorded.
  if (recent_.size() >= max_reloads_) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace vorn
