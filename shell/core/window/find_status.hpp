#pragma once

#include <optional>
#include <string>

namespace vorn {

// The most matches the find bar asks the page to count; beyond it the count is not exact.
inline constexpr unsigned kFindMatchLimit = 1000;

// What the find bar says beside its entry. `matches` is the number of matches the page counted
// (nullopt while the text is empty or not yet counted); a count above `kFindMatchLimit` means
// "more than the limit". The page reports how many matches there are but not which one is
// selected, so the bar names the count only.
std::string find_status_label(std::optional<unsigned> matches);

}  // namespace vorn
