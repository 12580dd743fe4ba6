#pragma once

#include <string>

#include "core/backend.hpp"

namespace vorn {

// Loads the backend (its entry point BackendMain, core/backend.hpp) from beside the executable
// (build tree) or from its install folder. On failure returns nullptr and describes why in
// `error`.
BackendMain load_backend(std::string& error);

}  // namespace vorn
