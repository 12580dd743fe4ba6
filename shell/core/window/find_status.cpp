/*
 * Turns a match count into text: 1000 still reads as exact, 1001 as "More than 1000 matches".
 */
#include "core/window/find_status.hpp"

namespace vorn {

std::string find_status_label(std::optional<unsigned> matches) {
  if (!matches) return {};
  if (*matches == 0) return "No matches";
  if (*matches == 1) return "1 match";
  if (*matches > kFindMatchLimit)
    return "More than " + std::to_string(kFindMatchLimit) + " matches";
  return std::to_string(*matches) + " matches";
}

}  // namespace vorn
