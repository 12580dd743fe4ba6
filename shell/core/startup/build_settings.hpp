#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// Logical size in GTK's device-independent pixels.
struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct WindowSettings {
  std::string label;
  bool create_at_startup = true;
  std::string start_page;  // asset name, opened as the root of the application origin
  std::string title;
  LogicalSize inner_size;
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  bool centered_on_creation = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focused = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool accept_first_mouse = false;
  bool file_drop_handling = true;
  bool private_browsing = false;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool javascript = true;
  bool link_preview = true;
};

// The implicit move constructor is noexcept; clang-tidy looks into nlohmann::json's and reports a
// throw that cannot happen there.
struct BuildSettings {  // NOLINT(bugprone-exception-escape)
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::optional<std::string> content_security_policy;
  bool freeze_prototype = false;
  bool local_file_protocol = false;
  bool bridge_isolation = false;
  bool inject_page_bridge_global = true;
  std::string page_folder;
  std::vector<std::string> packaging_icons;
  nlohmann::json plugins;  // facility name -> settings
};

struct ProductInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
};

// The compiled-in settings of this build.
BuildSettings make_build_settings();
ProductInfo make_product_info();

// Parses "MAJOR.MINOR.PATCH"; throws std::invalid_argument on anything else.
SemanticVersion parse_semantic_version(std::string_view text);

// The settings entry of one start-up facility, or nullptr when the plugin section names none.
const nlohmann::json* facility_settings(const BuildSettings& settings, std::string_view facility);

}  // namespace vorn
