/*
 * Settles held messages: the state changes first, then the retries run, so each is judged against
 * what the view now shows.
 */
#include "core/bridge/call_origin_check.hpp"

#include <algorithm>

#include "core/url/page_origin.hpp"

namespace vorn {

void CallOriginCheck::load_committed(std::string_view address) {
  // Must precede release(): judged against the previous origin, the new document's first calls
  // would be refused.
  shown_origin_ = origin_of(address);
  release();
}

void CallOriginCheck::load_failed() { release(); }

CallOriginCheck::Verdict CallOriginCheck::judge(std::string_view document_origin) const {
  if (std::find(allowed_.begin(), allowed_.end(), document_origin) == allowed_.end()) {
    return Verdict::kRefuse;
  }
  if (shown_origin_ && *shown_origin_ == document_origin) return Verdict::kAnswer;
  return loading_ ? Verdict::kHold : Verdict::kRefuse;
}

void CallOriginCheck::release() {
  loading_ = false;
  // Taken out first: answering a held call may start what changes the list.
  auto held = std::move(held_);
  held_.clear();
  for (const auto& retry : held) retry();
}

}  // namespace vorn
