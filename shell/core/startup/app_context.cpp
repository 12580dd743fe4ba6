#include "core/startup/app_context.hpp"

#include "core/bridge/bridge_scripts.hpp"
#include "core/url/app_origin.hpp"
#include "core/url/page_origin.hpp"

namespace vorn {

AppContext build_app_context(const CompiledInputs& inputs) {
  BuildSettings settings = make_build_settings();
  const SemanticVersion version = parse_semantic_version(settings.version);

  AccessRules access;
  access.app_origin = std::string(kAppOrigin);
  // The origin as pages report it, whatever the form the build was given (the build refuses a
  // non-canonical one; this keeps the bridge working should one get through).
  access.remote_origin = origin_of(inputs.remote_url).value_or(inputs.remote_url);
  access.bridge_origins = {std::string(kAppOrigin), access.remote_origin};

  BridgeScripts scripts{page_bridge_script(access.bridge_origins, access.app_origin),
                        world_bridge_script(access.bridge_origins)};

  return AppContext{std::move(settings),      version,
                    make_product_info(),      AssetTable(inputs.assets),
                    inputs.default_icon_rgba, std::move(scripts),
                    std::move(access),        inputs.remote_url,
                    inputs.extra_ca_pem,      inputs.automation,
                    inputs.live_pages,        inputs.developer_tools};
}

}  // namespace vorn
