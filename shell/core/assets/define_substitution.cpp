#include "core/assets/define_substitution.hpp"

#include <algorithm>

namespace vorn {
namespace {

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

bool is_define_name(std::string_view name) {
  return !name.empty() && is_name_start(name.front()) &&
         std::all_of(name.begin(), name.end(), is_name_char);
}

std::string substitute_defines(std::string_view text, const Defines& defines) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = text.find('@', pos);
    if (at == std::string_view::npos) {
      break;
    }
    result.append(text.substr(pos, at - pos));
    // A name runs over name characters only, so each byte is looked at a bounded number of times.
    std::size_t name_end = at + 1;
    while (name_end < text.size() && is_name_char(text[name_end])) {
      ++name_end;
    }
    if (name_end < text.size() && text[name_end] == '@') {
      const auto define = defines.find(text.substr(at + 1, name_end - at - 1));
      if (define != defines.end()) {
        result.append(define->second);
        pos = name_end + 1;
        continue;
      }
    }
    result.push_back('@');
    pos = at + 1;
  }
  result.append(text.substr(std::min(pos, text.size())));
  return result;
}

}  // namespace vorn
