#pragma once

#include <functional>
#include <utility>

#include "core/backend.hpp"

namespace vorn::gtk {

// Starts the desktop's default handler for an address through GIO: no shell, the address passed
// as one argument to the handler's desktop entry, and no waiting for the handler.
class GioUrlOpener final : public UrlOpener {
 public:
  // `no_browser` is called, on the thread that opens, when a web address could not be opened
  // because no application at all handles its scheme: no web browser is set up.
  explicit GioUrlOpener(std::function<void()> no_browser) : no_browser_(std::move(no_browser)) {}

  std::optional<std::string> open(const std::string& address) override;

 private:
  std::function<void()> no_browser_;
};

}  // namespace vorn::gtk
