/*
 * Serves a bridge message only when the view's address and the reporting script agree on the
 * origin.
 */
#include "core/call_origin_check.hpp"

#include <algorithm>

#include "core/page_origin.hpp"

namespace vorn {

bool CallOriginCheck::allowed(std::string_view view_url, std::string_view reported_origin) {
  if (!seen_ || view_url != view_url_) {
    view_url_.assign(view_url);
    view_origin_ = origin_of(view_url);
    seen_ = true;
  }
  // An address that yields no origin refuses every message.
  if (!view_origin_ || *view_origin_ != reported_origin) return false;
  return std::find(allowed_.begin(), allowed_.end(), reported_origin) != allowed_.end();
}

}  // namespace vorn
