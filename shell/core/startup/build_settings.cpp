/*
 * Supplies the values fixed at build time and the helpers that read them. The version text in the
 * settings is plain data until parse_semantic_version splits it at its dots and parse_number
 * checks each part; facility_settings looks up entries in the plugin object built here.
 */
#include "core/startup/build_settings.hpp"

#include <charconv>
#include <stdexcept>

namespace vorn {

BuildSettings make_build_settings() {
  WindowSettings main;
  main.label = "main";
  main.start_page = "index.html";
  main.title = "Vorn";
  main.inner_size = {1200, 800};
  main.min_inner_size = LogicalSize{800, 600};

  BuildSettings settings;
  settings.product_name = "Vorn";
  settings.version = VORN_VERSION;
  settings.identifier = "com.vorn.app";
  settings.windows.push_back(std::move(main));
  settings.page_folder = "../webapp";
  settings.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                              "icons/icon.icns", "icons/icon.ico"};
  // A braced list whose elements are all pairs led by a string becomes a JSON object, so the
  // doubled braces matter: {{"open", true}} is an object, while {"vorn"} is an array of one
  // string.
  settings.plugins = {
      {"shell", {{"open", true}}},
      {"deepLink", {{"desktop", {{"schemes", {"vorn"}}}}, {"mobile", {{"scheme", "vorn"}}}}},
  };
  return settings;
}

ProductInfo make_product_info() {
  return {"Vorn", VORN_VERSION, "you", "Cross-platform webview application", "vorn-webview"};
}

namespace {
std::uint64_t parse_number(std::string_view part, std::string_view whole) {
  std::uint64_t value = 0;
  const auto* end = part.data() + part.size();
  auto [ptr, error] = std::from_chars(part.data(), end, value);
  // from_chars stops at the first non-digit, so ptr must reach the end to rule out trailing text;
  // overflow shows up in error. "0" passes, but "01" is rejected for its leading zero.
  if (part.empty() || error != std::errc{} || ptr != end || (part.size() > 1 && part[0] == '0')) {
    throw std::invalid_argument("invalid version number: " + std::string(whole));
  }
  return value;
}
}  // namespace

SemanticVersion parse_semantic_version(std::string_view text) {
  const auto first = text.find('.');
  // A missing first dot is carried over as npos, so the one check below covers both dots.
  const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) {
    throw std::invalid_argument("invalid version number: " + std::string(text));
  }
  return {parse_number(text.substr(0, first), text),
          parse_number(text.substr(first + 1, second - first - 1), text),
          parse_number(text.substr(second + 1), text)};
}

const nlohmann::json* facility_settings(const BuildSettings& settings, std::string_view facility) {
  const auto it = settings.plugins.find(facility);
  // The pointer refers into settings.plugins, so it must not outlive the settings or a change to
  // that object.
  return it == settings.plugins.end() ? nullptr : &*it;
}

}  // namespace vorn
