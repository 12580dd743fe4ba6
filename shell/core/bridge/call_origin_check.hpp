#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// Decides, for one view, whether a bridge message is answered. A message comes with the origin of
// the document that made it, which the web-process module read when that document began (never
// from anything the page wrote); it is answered only when that origin is one of `allowed` and is
// the origin of the document that the view shows, as the view's loads report it: the address a
// view names moves to the next page as soon as a load of it starts, while the page before still
// runs.
//
// A document's first calls can reach the view before the view has been told that the document
// arrived. So while a load is under way, a message from another origin than the shown document's
// is held until the load brings its document or fails, and judged then.
class CallOriginCheck {
 public:
  enum class Verdict { kAnswer, kHold, kRefuse };

  explicit CallOriginCheck(std::vector<std::string> allowed) : allowed_(std::move(allowed)) {}

  // A load has begun; the view still shows the document before it.
  void load_started() { loading_ = true; }
  // The view shows a new document, at `address`; what was held is judged again.
  void load_committed(std::string_view address);
  // The load ended without a new document; what was held is judged again.
  void load_failed();

  Verdict judge(std::string_view document_origin) const;

  // Keeps `retry` until the load under way brings its document or fails, then runs it; by then
  // judge() no longer holds. Only for a message that judge() held.
  void hold(std::function<void()> retry) { held_.push_back(std::move(retry)); }

 private:
  void release();

  std::vector<std::string> allowed_;
  std::optional<std::string> shown_origin_;  // of the document that the view shows
  bool loading_ = false;
  std::vector<std::function<void()>> held_;
};

}  // namespace vorn
