#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// Decides whether a bridge message that reports `reported_origin` may be answered for the view
// it came from, showing `view_url`: only when the view shows a page of that origin and the
// origin is one of `allowed`. `reported_origin` comes from the bridge's page script,
// `view_url` from the web view itself. A view sends many messages between two navigations, so
// the origin of the last address seen is kept and only a new address is parsed again.
class CallOriginCheck {
 public:
  explicit CallOriginCheck(std::vector<std::string> allowed) : allowed_(std::move(allowed)) {}

  bool allowed(std::string_view view_url, std::string_view reported_origin);

 private:
  std::vector<std::string> allowed_;
  bool seen_ = false;
  std::string view_url_;
  std::optional<std::string> view_origin_;  // of view_url_
};

}  // namespace vorn
