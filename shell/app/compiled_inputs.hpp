#pragma once

#include "core/startup/app_context.hpp"

namespace vorn {

// The build's own settings: embedded assets, icon, remote address, trusted certificate, and the
// page folders of a build with live pages.
CompiledInputs compiled_inputs();

}  // namespace vorn
