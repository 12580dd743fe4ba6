/*
 * Replays sequences of load events against a StartPageReveal and checks the action it answers
 * after each one. The reveal object carries state from step to step, so the same event can get a
 * different answer later in a sequence. The table covers a hand-over from the start page to
 * another page, failures, cancellations, a start page that stays, and events after the view is
 * shown.
 */
#include "core/window/start_page_reveal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

using Action = StartPageReveal::Action;

// What happens to the view, in the order WebKit reports it.
enum class Event { kStarted, kCommitted, kFinished, kFailed, kCancelled, kProcessEnded, kGrace };

// Turns an event from the table into the matching call, so that sequences can be written as plain
// data.
Action feed(StartPageReveal& reveal, Event event) {
  switch (event) {
    case Event::kStarted:
      return reveal.on_load_started();
    case Event::kCommitted:
      return reveal.on_load_committed();
    case Event::kFinished:
      return reveal.on_load_finished();
    case Event::kFailed:
      // The argument tells a cancelled load from a real failure: false leads to a reveal, while
      // true starts the grace period.
      return reveal.on_load_failed(false);
    case Event::kCancelled:
      return reveal.on_load_failed(true);
    case Event::kProcessEnded:
      return reveal.on_web_process_ended();
    case Event::kGrace:
      return reveal.on_grace_elapsed();
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return Action::kNone;
}

struct Step {
  Event event;
  Action expected;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

constexpr Action kNone = Action::kNone;
constexpr Action kReveal = Action::kReveal;
// Event::kGrace is the grace period running out; this constant is the request to start it. Event
// is a scoped enum, so the two names don't clash.
constexpr Action kGrace = Action::kStartGrace;

// The first commit is the start page and stays hidden; the second reveals. A load started during
// the grace period makes its end harmless: in the replaced hand-over, cancel starts the grace, the
// new start voids it, and the next commit reveals.
TEST(StartPageReveal, ShowsTheViewWhenAPageAfterTheStartPageIsThereOrCannotComeOrNeverLeaves) {
  using E = Event;
  const std::vector<Case> cases = {
      {"the hand-over commits after the start page finished",
       {{E::kStarted, kNone},
        {E::kCommitted, kNone},
        {E::kFinished, kGrace},
        {E::kStarted, kNone},
        {E::kGrace, kNone},
        {E::kCommitted, kReveal},
        {E::kFinished, kNone}}},
      {"the hand-over starts before the start page finished",
       {{E::kCommitted, kNone},
        {E::kStarted, kNone},
        {E::kFinished, kNone},
        {E::kCommitted, kReveal}}},
      // What WebKit reports: the hand-over cancels the rest of the start page's load first.
      {"the hand-over cancels the start page's own load",
       {{E::kStarted, kNone},
        {E::kCommitted, kNone},
        {E::kCancelled, kGrace},
        {E::kFinished, kGrace},
        {E::kStarted, kNone},
        {E::kGrace, kNone},
        {E::kCommitted, kReveal}}},
      {"a remote that cannot be reached",
       {{E::kCommitted, kNone},
        {E::kFinished, kGrace},
        {E::kStarted, kNone},
        {E::kFailed, kReveal}}},
      {"a start page that stays",
       {{E::kCommitted, kNone}, {E::kFinished, kGrace}, {E::kGrace, kReveal}}},
      {"a hand-over that is stopped leaves the start page to be seen",
       {{E::kCommitted, kNone},
        {E::kStarted, kNone},
        {E::kCancelled, kGrace},
        {E::kGrace, kReveal}}},
      {"a hand-over replaced by another load",
       {{E::kCommitted, kNone},
        {E::kStarted, kNone},
        {E::kCancelled, kGrace},
        {E::kStarted, kNone},
        {E::kGrace, kNone},
        {E::kCommitted, kReveal}}},
      {"the web process ends on the start page",
       {{E::kCommitted, kNone}, {E::kProcessEnded, kReveal}, {E::kCommitted, kNone}}},
      {"the start page itself fails", {{E::kStarted, kNone}, {E::kFailed, kReveal}}},
      {"once shown, nothing more to do",
       {{E::kCommitted, kNone},
        {E::kCommitted, kReveal},
        {E::kFailed, kNone},
        {E::kFinished, kNone},
        {E::kCancelled, kNone},
        {E::kGrace, kNone},
        {E::kProcessEnded, kNone}}},
  };
  for (const auto& c : cases) {
    // A fresh object for each case, as one that has revealed answers kNone from then on.
    StartPageReveal reveal;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(feed(reveal, c.steps[i].event), c.steps[i].expected) << c.name << ", step " << i;
    }
  }
}

}  // namespace
}  // namespace vorn
