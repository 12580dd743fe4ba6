/*
 * Drives CallOriginCheck through the load reports of a view and checks how it judges the origin a
 * call came from. load_started, load_committed and load_failed set the state, and judge compares
 * the document's origin with the shown page and the allowed list. A call that may belong to the
 * page still loading is held, and the end of that load runs the held callbacks, which judge again.
 */
#include "core/bridge/call_origin_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/url/page_origin.hpp"

namespace vorn {
namespace {

using Verdict = CallOriginCheck::Verdict;

// Scheme, host and port all count: port 47444, or http in place of https, is another origin and is
// refused below.
const std::vector<std::string> kAllowed = {"vorn-app://localhost", "https://127.0.0.1:47443"};

// Two conditions must hold for an answer: the origin is in the list and it is that of the shown
// page. Some refused rows break just one, such as two allowed origins that differ from each other.
TEST(CallOriginCheck, AnswersOnlyTheShownDocumentsOwnAllowedOrigin) {
  const struct {
    const char* shown;
    const char* document_origin;
    Verdict verdict;
  } cases[] = {
      {"vorn-app://localhost/login.html", "vorn-app://localhost", Verdict::kAnswer},
      {"vorn-app://localhost/", "vorn-app://localhost", Verdict::kAnswer},
      {"https://127.0.0.1:47443/other?x#y", "https://127.0.0.1:47443", Verdict::kAnswer},
      {"https://127.0.0.1:47444/", "https://127.0.0.1:47444", Verdict::kRefuse},
      {"http://127.0.0.1:47443/", "http://127.0.0.1:47443", Verdict::kRefuse},
      {"https://evil.test/", "https://127.0.0.1:47443", Verdict::kRefuse},
      {"https://127.0.0.1:47443/", "vorn-app://localhost", Verdict::kRefuse},
      {"vorn-app://localhost/error-page", "https://127.0.0.1:47443", Verdict::kRefuse},
      {"vorn-app://other/", "vorn-app://other", Verdict::kRefuse},
      {"about:blank", "vorn-app://localhost", Verdict::kRefuse},
      {"", "vorn-app://localhost", Verdict::kRefuse},
      {"vorn-app://localhost/", "", Verdict::kRefuse},
  };
  for (const auto& c : cases) {
    CallOriginCheck check(kAllowed);
    check.load_started();
    check.load_committed(c.shown);
    EXPECT_EQ(check.judge(c.document_origin), c.verdict) << c.shown << " / " << c.document_origin;
  }
  // The default port is dropped, so an address that spells out 443 has the same origin as one that
  // leaves it out.
  EXPECT_EQ(origin_of("https://example.test:443/a"), "https://example.test");
}

// What the view's loads have reported, in order, before a message is judged.
enum class Step { kStart, kCommitApp, kCommitRemote, kFail };

void apply(CallOriginCheck& check, Step step) {
  switch (step) {
    case Step::kStart:
      check.load_started();
      break;
    case Step::kCommitApp:
      check.load_committed("vorn-app://localhost/launcher.html");
      break;
    case Step::kCommitRemote:
      check.load_committed("https://127.0.0.1:47443/");
      break;
    case Step::kFail:
      check.load_failed();
      break;
  }
}

// The same call gets three verdicts depending on the load. With the remote page shown, the
// application origin is held while the next load runs and refused once that load fails. An origin
// outside the list is refused even during a load, since no commit could make it acceptable.
TEST(CallOriginCheck, HoldsACallOfAnotherAllowedOriginOnlyWhileALoadIsUnderWay) {
  const struct {
    const char* what;
    std::vector<Step> before;
    const char* document_origin;
    Verdict verdict;
  } cases[] = {
      {"the first page, before its document is reported",
       {Step::kStart},
       "vorn-app://localhost",
       Verdict::kHold},
      {"nothing loading, nothing shown", {}, "vorn-app://localhost", Verdict::kRefuse},
      {"the page before, while the next loads: its own origin",
       {Step::kStart, Step::kCommitRemote, Step::kStart},
       "https://127.0.0.1:47443",
       Verdict::kAnswer},
      {"the next page, before its document is reported",
       {Step::kStart, Step::kCommitRemote, Step::kStart},
       "vorn-app://localhost",
       Verdict::kHold},
      {"the page before, once the next one is shown",
       {Step::kStart, Step::kCommitRemote, Step::kStart, Step::kCommitApp},
       "https://127.0.0.1:47443",
       Verdict::kRefuse},
      {"another origin after a failed load",
       {Step::kStart, Step::kCommitRemote, Step::kStart, Step::kFail},
       "vorn-app://localhost",
       Verdict::kRefuse},
      {"an origin that is not allowed, while loading",
       {Step::kStart, Step::kCommitRemote, Step::kStart},
       "https://evil.test",
       Verdict::kRefuse},
  };
  for (const auto& c : cases) {
    CallOriginCheck check(kAllowed);
    for (const Step step : c.before) apply(check, step);
    EXPECT_EQ(check.judge(c.document_origin), c.verdict) << c.what;
  }
}

// After a failed load the remote page is still the shown one, so the held application call is
// refused, just as when the remote page commits again.
TEST(CallOriginCheck, JudgesWhatItHeldOnceTheLoadEnds) {
  const struct {
    Step end;
    Verdict verdict;  // of the held call of the application origin, judged again
  } cases[] = {
      {Step::kCommitApp, Verdict::kAnswer},
      {Step::kCommitRemote, Verdict::kRefuse},
      {Step::kFail, Verdict::kRefuse},
  };
  for (const auto& c : cases) {
    CallOriginCheck check(kAllowed);
    check.load_started();
    check.load_committed("https://127.0.0.1:47443/");
    check.load_started();
    ASSERT_EQ(check.judge("vorn-app://localhost"), Verdict::kHold);
    std::vector<Verdict> judged;
    for (int i = 0; i < 2; ++i) {
      // The callback judges again when it runs, so the check must have left its loading state by
      // then; otherwise the verdict would be kHold once more.
      check.hold([&] { judged.push_back(check.judge("vorn-app://localhost")); });
    }
    check.load_started();  // another load before the end changes nothing
    EXPECT_TRUE(judged.empty());
    // Two starts came before this one end, and it must still release both calls: starts are not
    // counted as nested.
    apply(check, c.end);
    EXPECT_EQ(judged, std::vector<Verdict>(2, c.verdict));
    apply(check, c.end);  // each held call is judged once
    EXPECT_EQ(judged.size(), 2u);
  }
}

}  // namespace
}  // namespace vorn
