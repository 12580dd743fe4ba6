#pragma once

namespace vorn {

// When the window's page is first shown. The start page has no content of its own and hands the
// window over at once, so the view stays unshown while it is there: a page that is not shown is
// not painted, and the hand-over then never waits behind the drawing of a blank page on the UI
// thread. The view is shown
// - when another page commits (the remote page, or the error page that stands in for it),
// - when a load fails or the page's web process ends, so that what follows is seen,
// - when the start page has finished loading, or a load that left it was cancelled, and no other
//   load starts within a short grace time: a start page that does not hand over is there to be
//   seen.
// A cancelled load is not a failure: the hand-over cancels what is left of the start page's own
// load, and a load that replaces another cancels it.
// Once shown, the view stays shown.
class StartPageReveal {
 public:
  enum class Action {
    kNone,
    kReveal,      // show the view now
    kStartGrace,  // call on_grace_elapsed() after kGraceMilliseconds
  };

  static constexpr unsigned kGraceMilliseconds = 500;

  Action on_load_started();
  Action on_load_committed();
  Action on_load_finished() const;
  Action on_load_failed(bool cancelled);
  Action on_web_process_ended();
  Action on_grace_elapsed();

 private:
  Action reveal();

  bool revealed_ = false;
  bool start_page_committed_ = false;
  // A load began after the start page committed: the hand-over, whose commit or failure shows
  // the view.
  bool left_start_page_ = false;
};

}  // namespace vorn
