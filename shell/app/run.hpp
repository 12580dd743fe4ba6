#pragma once

namespace vorn {

// Starts Vorn: builds the application context, hands the command line to a running instance
// when there is one, and otherwise runs the application until it exits. Ends the process itself.
[[noreturn]] void run();

}  // namespace vorn
