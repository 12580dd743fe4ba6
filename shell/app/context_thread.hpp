#pragma once

#include <functional>

#include "core/startup/app_context.hpp"

namespace vorn {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Builds the application context on a thread of its own with an 8 MiB stack and waits for it.
// A thread that cannot be made, or a build that throws, ends the process with status 101.
AppContext build_context_on_thread(const std::function<AppContext()>& build);

}  // namespace vorn
