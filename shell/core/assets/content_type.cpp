#include "core/assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vorn {
namespace {

constexpr std::string_view kHtml = "text/html";

constexpr std::array<std::string_view, 17> kHtmlOpenings = {"<!DOCTYPE HTML",
                                                            "<HTML",
                                                            "<HEAD",
                                                            "<SCRIPT",
                                                            "<IFRAME",
                                                            "<H1",
                                                            "<DIV",
                                                            "<FONT",
                                                            "<TABLE",
                                                            "<A",
                                                            "<STYLE",
                                                            "<TITLE",
                                                            "<B",
                                                            "<BODY",
                                                            "<BR",
                                                            "<P",
                                                            "<!--"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypesByExtension = {{
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"html", "text/html"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

constexpr bool is_markup_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// `opening` is upper case; the body's bytes are compared without regard to ASCII case, and the
// opening must be followed by a space or ">".
bool begins_with_tag(std::string_view text, std::string_view opening) {
  if (text.size() <= opening.size()) {
    return false;
  }
  for (std::size_t i = 0; i < opening.size(); ++i) {
    if (ascii_upper(text[i]) != opening[i]) {
      return false;
    }
  }
  const char terminator = text[opening.size()];
  return terminator == ' ' || terminator == '>';
}

bool looks_like_html(std::string_view body) {
  const auto first_visible = std::find_if_not(body.begin(), body.end(), is_markup_white_space);
  const std::string_view text = body.substr(static_cast<std::size_t>(first_visible - body.begin()));
  return std::any_of(kHtmlOpenings.begin(), kHtmlOpenings.end(),
                     [text](std::string_view opening) { return begins_with_tag(text, opening); });
}

}  // namespace

std::string_view content_type_for(std::string_view path, std::string_view body) {
  if (looks_like_html(body)) {
    return kHtml;
  }
  if (body.size() >= 3 && body.starts_with("#!")) {
    return "text/x-shellscript";
  }
  const std::size_t last_dot = path.rfind('.');
  if (last_dot == std::string_view::npos) {
    return kHtml;
  }
  const std::string_view extension = path.substr(last_dot + 1);
  for (const auto& [known, type] : kTypesByExtension) {
    if (extension == known) {
      return type;
    }
  }
  return kHtml;
}

}  // namespace vorn
