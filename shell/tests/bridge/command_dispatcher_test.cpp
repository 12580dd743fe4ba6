#include "core/bridge/command_dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorn {
namespace {

using json = nlohmann::json;

struct Answer {
  // A reply of JSON null is a value too: an optional holding json(nullptr) differs from an empty
  // one, which means no value was sent.
  std::optional<json> value;
  std::optional<std::string> error;
  // Counts values and errors together, so a second answer of either kind shows even if it repeats
  // the first.
  int count = 0;
};

class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(Answer& answer) : answer_(answer) {}
  void send_value(const json& value) override {
    answer_.value = value;
    ++answer_.count;
  }
  void send_error(const std::string& message) override {
    answer_.error = message;
    ++answer_.count;
  }

 private:
  // The sink writes here whenever the reply is answered, even from the reply's destructor, so the
  // Answer must outlive the CallReply. The tests declare it first for that reason.
  Answer& answer_;
};

// Runs background tasks and UI-thread tasks only when the test says so, to show which thread
// each step would run on.
class ManualLoops {
 public:
  void run_background() { drain(background_); }
  void run_ui() { drain(ui_); }
  std::size_t pending_background() const { return background_.size(); }

  // The order of the two lambdas matters: background first, then UI. Both capture this object, so
  // it must stay alive for as long as a context made here may post tasks.
  CommandContext context(UrlOpener& opener) {
    return CommandContext{opener,
                          [this](std::function<void()> task) { background_.push_back(task); },
                          [this](std::function<void()> task) { ui_.push_back(task); }};
  }

 private:
  static void drain(std::deque<std::function<void()>>& queue) {
    // Tasks posted to the same queue while it drains are run in the same call. A task posted to
    // the other queue waits until that one is drained.
    while (!queue.empty()) {
      // The task is moved out and removed before it runs, so the queue is already consistent if
      // the task posts another one.
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }
  std::deque<std::function<void()>> background_;
  std::deque<std::function<void()>> ui_;
};

class FakeOpener final : public UrlOpener {
 public:
  // Records the address even when it is set to report a failure, so a test can tell an opener that
  // failed from one that was never called. An empty result means success.
  std::optional<std::string> open(const std::string& address) override {
    std::lock_guard lock(mutex);
    opened.push_back(address);
    return failure;
  }
  std::mutex mutex;
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

struct ImmediateCase {
  const char* command;
  json args;
  std::optional<json> value;
  std::optional<std::string> error;
};

// Arguments that are not an object, such as an array or a text, are reported like an object
// without the key. A key with the wrong type gets its own message, which names the type and, for
// numbers and booleans, the value. get_app_version ignores its arguments, even null.
TEST(CommandDispatcher, AnswersImmediateCommandsWithExactTexts) {
  const std::vector<ImmediateCase> cases = {
      {"greet", {{"name", "Ada"}}, json("Hello, Ada! Welcome to Vorn"), std::nullopt},
      {"greet", {{"name", ""}}, json("Hello, ! Welcome to Vorn"), std::nullopt},
      {"greet",
       {{"name", "<b>x</b> & \"y\""}},
       json("Hello, <b>x</b> & \"y\"! Welcome to Vorn"),
       std::nullopt},
      {"greet", {{"name", "  padded  "}}, json("Hello,   padded  ! Welcome to Vorn"), std::nullopt},
      {"greet", {{"name", "Ada"}, {"extra", 1}}, json("Hello, Ada! Welcome to Vorn"), std::nullopt},
      {"greet", json::object(), std::nullopt,
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", json::array(), std::nullopt,
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", "text", std::nullopt,
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet",
       {{"name", 5}},
       std::nullopt,
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {"greet",
       {{"name", nullptr}},
       std::nullopt,
       "invalid args `name` for command `greet`: invalid type: null, expected a string"},
      {"greet",
       {{"name", json::array()}},
       std::nullopt,
       "invalid args `name` for command `greet`: invalid type: array, expected a string"},
      {"greet",
       {{"name", {{"a", 1}}}},
       std::nullopt,
       "invalid args `name` for command `greet`: invalid type: object, expected a string"},
      {"greet",
       {{"name", true}},
       std::nullopt,
       "invalid args `name` for command `greet`: invalid type: boolean `true`, expected a string"},
      {"get_app_version", json::object(), json("2.0.0"), std::nullopt},
      {"get_app_version", {{"anything", {1, 2}}}, json("2.0.0"), std::nullopt},
      {"get_app_version", nullptr, json("2.0.0"), std::nullopt},
  };
  FakeOpener opener;
  ManualLoops loops;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    Answer answer;
    CallReply reply(std::make_unique<RecordingSink>(answer));
    EXPECT_EQ(dispatch_command(c.command, c.args, reply, loops.context(opener)), Dispatch::kKnown);
    // Neither queue has been run at this point, so a count of one proves that the answer came
    // during the call.
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.value, c.value);
    EXPECT_EQ(answer.error, c.error);
  }
  EXPECT_EQ(loops.pending_background(), 0u);
}

TEST(CommandDispatcher, UnknownNamesAreLeftUnansweredForTheBridge) {
  FakeOpener opener;
  ManualLoops loops;
  for (const char* name : {"Greet", "GREET", "greet ", "", "get-app-version", "open_oauth_url2",
                           "send_notification"}) {
    SCOPED_TRACE(name);
    Answer answer;
    CallReply reply(std::make_unique<RecordingSink>(answer));
    EXPECT_EQ(dispatch_command(name, json::object(), reply, loops.context(opener)),
              Dispatch::kUnknown);
    // The dispatcher must leave the reply open here, because a reply takes only its first answer
    // and the rejection below would otherwise be lost.
    EXPECT_FALSE(reply.answered());
    reply.reject(command_not_found_message(name));
    EXPECT_EQ(answer.error, "Command " + std::string(name) + " not found");
  }
}

TEST(CommandDispatcher, OpenOAuthUrlRunsInTheBackgroundAndAnswersOnTheUiThread) {
  struct Case {
    json args;
    std::optional<std::string> opener_failure;
    std::optional<json> value;
    std::optional<std::string> error;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {{{"url", "https://example.test/a?b=c"}},
       std::nullopt,
       json(nullptr),
       std::nullopt,
       {"https://example.test/a?b=c"}},
      {{{"url", ""}},
       std::nullopt,
       std::nullopt,
       "Failed to open browser: the address is not valid",
       {}},
      {{{"url", "file:///etc/passwd"}},
       std::nullopt,
       std::nullopt,
       "Failed to open browser: only https addresses, and http addresses of this computer, can be "
       "opened",
       {}},
      {{{"url", "https://x.test"}},
       "The specified location is not supported",
       std::nullopt,
       "Failed to open browser: The specified location is not supported",
       {"https://x.test/"}},
      {json::object(),
       std::nullopt,
       std::nullopt,
       "invalid args `url` for command `open_oauth_url`: command open_oauth_url missing required "
       "key url",
       {}},
      {{{"url", 1.5}},
       std::nullopt,
       std::nullopt,
       "invalid args `url` for command `open_oauth_url`: invalid type: floating point `1.5`, "
       "expected a string",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    FakeOpener opener;
    opener.failure = c.opener_failure;
    ManualLoops loops;
    Answer answer;
    CallReply reply(std::make_unique<RecordingSink>(answer));
    EXPECT_EQ(dispatch_command("open_oauth_url", c.args, reply, loops.context(opener)),
              Dispatch::kKnown);
    // Nothing happens on the calling thread: even argument failures arrive later.
    EXPECT_EQ(answer.count, 0);
    EXPECT_TRUE(opener.opened.empty());
    loops.run_background();
    EXPECT_EQ(opener.opened, c.opened);
    EXPECT_EQ(answer.count, 0) << "answered off the UI thread";
    // The outcome is already known after the background step; only its delivery waits for this
    // queue.
    loops.run_ui();
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.value, c.value);
    EXPECT_EQ(answer.error, c.error);
  }
}

// Both calls are queued before either runs, so each task has to carry its own address and reply.
// State shared between them would show as a repeated address or a wrong count.
TEST(CommandDispatcher, ConcurrentOpenCallsEachOpenOnceAndAnswerOnTheirOwn) {
  FakeOpener opener;
  ManualLoops loops;
  Answer first;
  Answer second;
  CallReply first_reply(std::make_unique<RecordingSink>(first));
  CallReply second_reply(std::make_unique<RecordingSink>(second));
  dispatch_command("open_oauth_url", {{"url", "https://one.test"}}, first_reply,
                   loops.context(opener));
  dispatch_command("open_oauth_url", {{"url", "https://two.test"}}, second_reply,
                   loops.context(opener));
  loops.run_background();
  loops.run_ui();
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://one.test/", "https://two.test/"}));
  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(second.count, 1);
}

// The bridge leaves calls that answer later out of a batch's reply, so the name rule and what the
// dispatcher does must agree: answered before dispatch_command returns exactly when the rule says.
TEST(CommandDispatcher, AnswersAtOnceExactlyWhenTheNameRuleSaysSo) {
  FakeOpener opener;
  for (const char* command :
       {"greet", "get_app_version", "open_oauth_url", "Greet", "open_oauth_url ", ""}) {
    SCOPED_TRACE(command);
    ManualLoops loops;
    Answer answer;
    CallReply reply(std::make_unique<RecordingSink>(answer));
    const Dispatch known =
        dispatch_command(command, {{"name", "n"}, {"url", "u"}}, reply, loops.context(opener));
    // An unknown name counts as answered at once, since the caller can reject it as soon as
    // dispatch_command returns. "open_oauth_url " with its trailing space is such a name, while
    // the exact name is known and still unanswered here.
    const bool answered_now = answer.count == 1 || known == Dispatch::kUnknown;
    EXPECT_EQ(answered_now, command_answers_at_once(command));
    // Both queues are emptied while answer still exists. loops was declared before it and is
    // destroyed after it, so a reply left in a queued task could write to an Answer that is gone.
    loops.run_background();
    loops.run_ui();
  }
}

// Later answers are ignored without an error, whether they resolve or reject.
TEST(CallReply, AnswersExactlyOnceAndRejectsWhenDropped) {
  Answer answer;
  {
    CallReply reply(std::make_unique<RecordingSink>(answer));
    reply.resolve("first");
    reply.resolve("second");
    reply.reject("third");
  }
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.value, json("first"));

  Answer dropped;
  { CallReply reply(std::make_unique<RecordingSink>(dropped)); }
  // The inner block destroys the reply unanswered, and its destructor must send an error so that
  // the caller is not left waiting.
  EXPECT_EQ(dropped.count, 1);
  EXPECT_TRUE(dropped.error.has_value());
}

}  // namespace
}  // namespace vorn
