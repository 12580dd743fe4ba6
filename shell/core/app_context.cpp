#include "core/app_context.hpp"

#include "core/app_origin.hpp"
#include "core/bridge_scripts.hpp"

namespace vorn {

AppContext build_app_context(const CompiledInputs& inputs) {
  BuildSettings settings = make_build_settings();
  const SemanticVersion version = parse_semantic_version(settings.version);

  AccessRules access;
  access.app_origin = std::string(kAppOrigin);
  access.bridge_origins = {std::string(kAppOrigin), inputs.remote_url};

  BridgeScripts scripts{page_bridge_script(access.bridge_origins, access.app_origin),
                        world_bridge_script(access.bridge_origins)};

  return AppContext{std::move(settings),      version,
                    make_product_info(),      AssetTable(inputs.assets),
                    inputs.default_icon_rgba, std::move(scripts),
                    std::move(access),     inputs.remote_url,
                    inputs.extra_ca_pem,   inputs.automation,
                    inputs.live_pages,     inputs.developer_tools};
}

}  // namespace vorn
