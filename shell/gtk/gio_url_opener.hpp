#pragma once

#include "core/command_dispatcher.hpp"

namespace vorn::gtk {

// Starts the desktop's default handler for an address through GIO: no shell, the address passed
// as one argument to the handler's desktop entry, and no waiting for the handler.
class GioUrlOpener final : public UrlOpener {
 public:
  std::optional<std::string> open(const std::string& address) override;
};

}  // namespace vorn::gtk
