/*
 * Builds the script by putting the remote origin into a fixed template, whose own checks leave
 * frames and other paths without a hint.
 */
#include "core/start_page_preconnect.hpp"

#include <nlohmann/json.hpp>

namespace vorn {

namespace {

// The placeholder stands without quotes because the JSON text that replaces it brings its own.
constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  if (window !== window.top) return;
  if (location.pathname !== '/' && location.pathname !== '/index.html') return;
  const hint = document.createElement('link');
  hint.rel = 'preconnect';
  hint.href = __VORN_REMOTE_ORIGIN__;
  (document.head || document.documentElement).appendChild(hint);
})();
)JS";

// Must match the name in kScript exactly: otherwise find() gives npos and replace() throws.
constexpr std::string_view kPlaceholder = "__VORN_REMOTE_ORIGIN__";

}  // namespace

std::string start_page_preconnect_script(std::string_view remote_origin) {
  if (!remote_origin.starts_with("https://")) return {};
  std::string script(kScript);
  // JSON text is a JavaScript string literal here (see bridge_scripts.cpp).
  script.replace(script.find(kPlaceholder), kPlaceholder.size(),
                 nlohmann::json(std::string(remote_origin)).dump(-1, ' ', true));
  return script;
}

}  // namespace vorn
