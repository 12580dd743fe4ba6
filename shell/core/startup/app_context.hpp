#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/assets/asset_folders.hpp"
#include "core/assets/asset_table.hpp"
#include "core/startup/build_settings.hpp"

namespace vorn {

struct BridgeScripts {
  std::string page_script;
  std::string world_script;
};

// Which pages get the bridge: top-level documents of these origins only.
struct AccessRules {
  std::string app_origin;
  std::string remote_origin;                // as the remote pages report it (location.origin)
  std::vector<std::string> bridge_origins;  // the application origin and the remote origin
};

// What start-up hands to the running application in one piece. Built once, then moved.
struct AppContext {
  BuildSettings settings;
  SemanticVersion version;
  ProductInfo product;
  AssetTable assets;
  std::span<const std::uint8_t, 4096> default_icon_rgba;
  BridgeScripts scripts;
  AccessRules access;
  std::string remote_url;    // the remote web application's root address
  std::string extra_ca_pem;  // certificate trusted for the remote host (loopback builds only)
  bool automation = false;   // test builds driven by WebDriver
  // Development builds: the pages are answered from these folders instead of `assets`.
  std::optional<AssetFolders> live_pages;
  bool developer_tools = false;  // the web view's inspector (development builds only)
  // Whether this computer has a graphics device (graphics_device.hpp), looked up once at start:
  // without one the pages are drawn on the CPU.
  bool graphics_device = true;
};

// Everything that is fixed when the executable is built, assembled into a context.
struct CompiledInputs {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::uint8_t, 4096> default_icon_rgba;
  std::string remote_url;
  std::string extra_ca_pem;
  bool automation = false;
  std::optional<AssetFolders> live_pages;
  bool developer_tools = false;
};

AppContext build_app_context(const CompiledInputs& inputs);

}  // namespace vorn
