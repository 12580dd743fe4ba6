#include "core/bridge/bridge_scripts.hpp"

#include <nlohmann/json.hpp>

// Generated from the scripts in bridge/ when the build is configured.
#include "bridge/bridge_script_texts.hpp"

namespace vorn {

namespace {

using bridge_script_texts::kFrameGuardScript;
using bridge_script_texts::kPageScript;
using bridge_script_texts::kWorldScript;

void replace_all(std::string& text, std::string_view token, std::string_view value) {
  for (auto at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

std::string json_text(const nlohmann::json& value) {
  // JSON is a subset of JavaScript here: "</script>" cannot occur since these scripts are never
  // inlined into HTML, and U+2028/U+2029 are valid in string literals since ES2019.
  return value.dump(-1, ' ', true);
}

}  // namespace

std::string page_bridge_script(std::span<const std::string> bridge_origins,
                               std::string_view app_origin) {
  std::string script(kPageScript);
  replace_all(script, "__VORN_ORIGINS__",
              json_text(nlohmann::json(
                  std::vector<std::string>(bridge_origins.begin(), bridge_origins.end()))));
  replace_all(script, "__VORN_APP_ORIGIN__", json_text(std::string(app_origin)));
  return script;
}

std::string frame_guard_script(std::span<const std::string> window_origins) {
  std::string script(kFrameGuardScript);
  replace_all(script, "__VORN_ORIGINS__",
              json_text(nlohmann::json(
                  std::vector<std::string>(window_origins.begin(), window_origins.end()))));
  return script;
}

std::string world_bridge_script(std::span<const std::string> bridge_origins) {
  std::string script(kWorldScript);
  replace_all(script, "__VORN_ORIGINS__",
              json_text(nlohmann::json(
                  std::vector<std::string>(bridge_origins.begin(), bridge_origins.end()))));
  return script;
}

}  // namespace vorn
