/*
 * Decides from load events when to reveal, and answers kReveal at most once. The first commit
 * counts as the start page's; a later commit, a failure other than a cancellation or the end of
 * the web process reveals at once, while a finished start page only starts the grace period.
 */
#include "core/window/start_page_reveal.hpp"

namespace vorn {

StartPageReveal::Action StartPageReveal::reveal() {
  if (revealed_) return Action::kNone;
  revealed_ = true;
  return Action::kReveal;
}

StartPageReveal::Action StartPageReveal::on_load_started() {
  if (start_page_committed_) left_start_page_ = true;
  return Action::kNone;
}

StartPageReveal::Action StartPageReveal::on_load_committed() {
  if (!start_page_committed_) {
    start_page_committed_ = true;
    return Action::kNone;
  }
  return reveal();
}

StartPageReveal::Action StartPageReveal::on_load_finished() const {
  if (revealed_ || !start_page_committed_ || left_start_page_) return Action::kNone;
  return Action::kStartGrace;
}

StartPageReveal::Action StartPageReveal::on_load_failed(bool cancelled) {
  if (!cancelled) return reveal();
  // Another load may follow; if none does, the start page stays.
  left_start_page_ = false;
  if (revealed_ || !start_page_committed_) return Action::kNone;
  return Action::kStartGrace;
}

StartPageReveal::Action StartPageReveal::on_web_process_ended() { return reveal(); }

StartPageReveal::Action StartPageReveal::on_grace_elapsed() {
  // A newer load is under way, so its commit or failure decides instead.
  if (left_start_page_) return Action::kNone;
  return reveal();
}

}  // namespace vorn
