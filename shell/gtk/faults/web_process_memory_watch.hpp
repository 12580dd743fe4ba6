#pragma once

#include <webkit2/webkit-web-extension.h>

#include <cstdint>

namespace vorn::gtk {

// Runs in the web process, from the page bridge's module: every `interval_seconds`, looks at the
// process's resident memory (core/faults/memory_watch.hpp) and, once it is past `limit_bytes`,
// tells the view of the process's latest page, once, so that the view ends the process as for
// WebKit's own memory limit (crash_recovery.hpp). Does nothing when `limit_bytes` is 0.
void start_web_process_memory_watch(WebKitWebExtension* extension, std::uint64_t limit_bytes,
                                    double interval_seconds);

}  // namespace vorn::gtk
