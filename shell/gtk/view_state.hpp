#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/faults/error_page.hpp"
#include "core/faults/reload_budget.hpp"
#include "core/window/start_page_reveal.hpp"
#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// A main-loop source that is removed when its holder goes, so that it never runs for a view that
// is gone.
class OwnedSource {
 public:
  OwnedSource() = default;
  OwnedSource(const OwnedSource&) = delete;
  OwnedSource& operator=(const OwnedSource&) = delete;
  OwnedSource(OwnedSource&&) = delete;
  OwnedSource& operator=(OwnedSource&&) = delete;
  ~OwnedSource() { remove(); }

  bool active() const { return id_ != 0; }
  void set(guint id) { id_ = id; }
  // Called from the source's own callback, which ends it.
  void ended() { id_ = 0; }
  void remove() {
    if (id_ != 0) g_source_remove(id_);
    id_ = 0;
  }

 private:
  guint id_ = 0;
};

// The error page a view shows, with the address that failed (faults/error_page.hpp).
struct ShownError {
  ErrorReason reason;
  std::string failed_address;
};

// Where a foreign top document is sent, and how often it may be (navigation/top_frame_guard.hpp).
struct TopFrameGuard {
  TopFrameGuard(std::vector<std::string> origins, std::string address)
      : window_origins(std::move(origins)), home(std::move(address)) {}

  std::vector<std::string> window_origins;
  std::string home;
  ReloadBudget budget{kCrashReloadsAllowed, kCrashReloadWindow};
  std::string started;  // the address of the load that started last
};

// The deadline of a load under way, and how often it was started again
// (faults/load_failure_pages.hpp).
struct AnswerTimer {
  OwnedSource source;
  int retries = 0;
};

// Everything the backend keeps for one web view, in one place: made on the view's first use and
// freed with the view.
struct ViewState {
  // navigation/user_clicks.hpp: the latest addresses that a user's click on a link led to.
  std::deque<std::string> user_clicks;
  std::optional<ShownError> shown_error;
  std::optional<TopFrameGuard> top_frame_guard;

  // faults/load_failure_pages.hpp
  // Set once a web page has become the top document: from then on an HTTP 5xx answer is the
  // server's own page to show.
  bool web_page_loaded = false;
  // The address whose 5xx answer was dropped, until its error page is shown.
  std::optional<std::string> server_error_address;
  // The deadline of the load under way, while it runs.
  std::optional<AnswerTimer> answer_timer;
  // Set while a load that WebKit gave up early is started again: that load keeps the deadline of
  // the one it stands in for.
  bool retrying_load = false;

  // window/start_page_reveal.hpp
  StartPageReveal start_page_reveal;
  OwnedSource reveal_grace;
};

// The view's state, made on first use.
ViewState& view_state(WebKitWebView* view);

}  // namespace vorn::gtk
