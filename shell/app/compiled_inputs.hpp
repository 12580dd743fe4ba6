#pragma once

#include "core/app_context.hpp"

namespace vorn {

// The build's own settings: embedded assets, icon, remote address, trusted certificate.
CompiledInputs compiled_inputs();

}  // namespace vorn
