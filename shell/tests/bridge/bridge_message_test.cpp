#include "core/bridge/bridge_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/bridge/batch_answers.hpp"
#include "core/bridge/bridge_scripts.hpp"
#include "core/bridge/event_name.hpp"

namespace vorn {
namespace {

using json = nlohmann::json;

TEST(BridgeMessage, DecodesEachKindOfCall) {
  auto invoke = decode_bridge_message(
      R"({"origin":"vorn-app://localhost","call":[1,0,"greet",{"name":"x"}]})");
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(invoke));
  const auto& message = std::get<BridgeMessage>(invoke);
  EXPECT_EQ(message.origin, "vorn-app://localhost");
  const auto& call = std::get<InvokeCall>(message.call);
  EXPECT_EQ(call.command, "greet");
  EXPECT_EQ(call.args, json({{"name", "x"}}));

  for (const char* text : {R"({"origin":"o","call":[1,0,"get_app_version"]})",
                           R"({"origin":"o","call":[1,0,"get_app_version",null]})"}) {
    EXPECT_EQ(std::get<InvokeCall>(std::get<BridgeMessage>(decode_bridge_message(text)).call).args,
              json::object())
        << text;
  }

  auto listen = decode_bridge_message(R"({"origin":"o","call":[1,1,"a-b"]})");
  EXPECT_EQ(std::get<ListenCall>(std::get<BridgeMessage>(listen).call).event, "a-b");

  for (const char* text : {R"({"origin":"o","call":[1,1,5]})", R"({"origin":"o","call":[1,1]})"}) {
    EXPECT_FALSE(is_valid_event_name(
        std::get<ListenCall>(std::get<BridgeMessage>(decode_bridge_message(text)).call).event))
        << text;
  }

  // The session key, or the end of the stored session; another name is an ordinary key call.
  for (const auto& [text, end] : std::vector<std::pair<const char*, bool>>{
           {R"({"origin":"o","call":[1,2]})", false},
           {R"({"origin":"o","call":[1,2,"end"]})", true},
           {R"({"origin":"o","call":[1,2,"End"]})", false},
           {R"({"origin":"o","call":[1,2,1]})", false},
       }) {
    for (const auto& decoded :
         {decode_bridge_message(text), decode_bridge_message_generally(text)}) {
      const BridgeCall& key_call = std::get<BridgeMessage>(decoded).call;
      EXPECT_EQ(std::holds_alternative<EndSessionCall>(key_call), end) << text;
      EXPECT_EQ(std::holds_alternative<SessionKeyCall>(key_call), !end) << text;
    }
  }
  // Sent again on its own, an end of the session stays one.
  EXPECT_EQ(encode_call(EndSessionCall{}, 5), R"([5,2,"end"])");
  EXPECT_EQ(encode_call(SessionKeyCall{}, 5), R"([5,2])");
}

TEST(BridgeMessage, DecodesABatchEntryByEntry) {
  auto decoded = decode_bridge_message(
      "o\n"
      R"([[1,0,"greet",{"name":"x"},"extra"],)"
      R"(7,["three",1,"e"],[4,9],[null,2],[]])");
  ASSERT_TRUE(std::holds_alternative<BridgeBatch>(decoded));
  const auto& batch = std::get<BridgeBatch>(decoded);
  EXPECT_EQ(batch.origin, "o");
  ASSERT_EQ(batch.calls.size(), 6U);
  EXPECT_EQ(batch.calls[0].id, json(1));
  EXPECT_EQ(std::get<InvokeCall>(std::get<BridgeCall>(batch.calls[0].call)).args,
            json({{"name", "x"}}));
  EXPECT_EQ(batch.calls[1], (BatchCall{nullptr, MalformedMessage{"call is not a JSON array"}}));
  EXPECT_EQ(batch.calls[2].id, json("three"));
  EXPECT_EQ(std::get<ListenCall>(std::get<BridgeCall>(batch.calls[2].call)).event, "e");
  EXPECT_EQ(batch.calls[3], (BatchCall{4, MalformedMessage{"unknown call kind"}}));
  EXPECT_TRUE(std::holds_alternative<SessionKeyCall>(std::get<BridgeCall>(batch.calls[4].call)));
  EXPECT_EQ(batch.calls[5], (BatchCall{nullptr, MalformedMessage{"call without a kind"}}));

  EXPECT_TRUE(std::get<BridgeBatch>(decode_bridge_message("o\n[]")).calls.empty());
  // Only the first line is the origin: page text after it cannot change it.
  EXPECT_EQ(std::get<BridgeBatch>(decode_bridge_message("o\n[]\n")).origin, "o");
}

TEST(BridgeMessage, RefusesMalformedMessages) {
  const std::string deep(100000, '[');
  for (const std::string& text : std::vector<std::string>{
           "", "null", "[]", "\"text\"", "{", R"({"call":[1,0,"x"]})",
           R"({"origin":1,"call":[1,0,"x"]})", R"({"origin":"o","call":"invoke"})",
           R"({"origin":"o","call":{"kind":"invoke","command":"x"}})",
           R"({"origin":"o","call":[1,null,"x"]})", R"({"origin":"o","call":[1,0]})",
           R"({"origin":"o","call":[1,0,7]})", R"({"origin":"o","call":[1,9]})",
           // A kind is a number from 0 up, written as an integer.
           R"({"origin":"o","call":[1,"invoke","x"]})", R"({"origin":"o","call":[1,-1,"x"]})",
           R"({"origin":"o","call":[1,0.0,"x"]})", R"({"origin":"o","call":[1,true,"x"]})",
           R"({"origin":"o","call":[]})", "o", "o\n", "o\n[1,1]x", "o\n{\"a\":1}", "o\n[]\nx",
           "o\n[" + deep}) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_TRUE(std::holds_alternative<MalformedMessage>(decode_bridge_message(text)));
  }
}

// The fast reader takes well-formed messages and hands the rest to the general one; either way
// a message must decode exactly as the general reader alone decodes it.
TEST(BridgeMessage, FastAndGeneralReadersAgree) {
  const std::string many_calls = [] {
    std::string text = "o\n[";
    for (int i = 0; i < 300; ++i) {
      if (i > 0) text += ',';
      text += "[" + std::to_string(i) + R"(,0,"greet",{"name":"n)" + std::to_string(i) + R"("}])";
    }
    return text + "]";
  }();
  for (const std::string& text : std::vector<std::string>{
           // Members given twice in arguments and in a message count with their last value.
           "o\n"
           R"([[1,0,"x",{"a":1,"a":[2]}]])",
           R"({"origin":"a","origin":"b","call":[1,1,"e"],"call":[2,2]})",
           // Numbers as the general reader keeps them: unsigned, signed, floating, huge.
           "o\n"
           R"([[18446744073709551615,0,"x",[0,-0,7,-7,1.5,-2e-3,1e308]]])",
           "o\n"
           R"([[-1,0,"x",[123456789012345678901234567890]]])",
           "o\n"
           R"([[1,0,"x",[1e400]]])",
           // Strings: escapes, characters beyond the BMP, a lone surrogate, raw control bytes.
           "o\n"
           R"([[1,0,"gr\u0065et",{"name":"\ud83d\ude00 \" \\ \n é"}]])",
           "o\n"
           R"([[1,0,"x",{"s":"\ud800"}]])",
           "o\n[[1,0,\"a\tb\"]]", "o\n[[1,0,\"\xff\"]]",
           // Shapes: null and missing items, extra items, entries that are not calls, ids of
           // every kind.
           "o\n"
           R"([["a",0,"x",null],null,{},[],[{"k":[true]}],[1,0,"x",{},9]])",
           "o\n"
           R"([[false,1,7],[1.25,2],[1,1],[1,0]])",
           "o\n"
           R"({"kind":"listen"})",
           // Kinds: numbers in every form a reader may take for an integer, and other values. A
           // number too large for 64 bits sends the whole message to the general reader, so it
           // travels apart from the others.
           "o\n"
           R"([[1,"invoke","x"],[2,-0,"x"],[3,0.0,"x"],[4,1e0,"e"],[5,-1],[7,true],[8,2.5],[9,0]])",
           "o\n"
           R"([[6,18446744073709551616],[9,0]])",
           "o\n[] x", "o\n[", R"({"origin":"o","call":{}})",
           R"({"origin":"o","call":[1,0,"x",{"deep":[[[{"a":null}]]]}]})",
           R"( {"origin":"o","call":[1,2]})", many_calls}) {
    SCOPED_TRACE(text.substr(0, 120));
    EXPECT_EQ(decode_bridge_message(text), decode_bridge_message_generally(text));
  }
}

TEST(BridgeMessage, RepliesAndEventsStayData) {
  // Whatever a reply or payload holds, it travels as one JSON string value.
  const std::string hostile = "\"});alert(1);//</script>\u2028\\";
  EXPECT_EQ(json::parse(encode_reply_value(hostile)), json({{"ok", true}, {"value", hostile}}));
  EXPECT_EQ(json::parse(encode_reply_error(hostile)), json({{"ok", false}, {"error", hostile}}));
  EXPECT_EQ(json::parse(encode_event("oauth-callback", hostile)),
            json({{"name", "oauth-callback"}, {"payload", hostile}}));
  // Invalid UTF-8 cannot break the encoding.
  EXPECT_NO_THROW(json::parse(encode_reply_error(std::string("\xff\xfe bad"))));
}

TEST(BatchAnswers, SettlesEveryCallOnceInTheCallsOrder) {
  const std::string message =
      "o\n"
      R"([[1,0,"a"],[2,0,"open_oauth_url",{"url":"u"}],[3,0,"drop"],)"
      R"(["four",0,"hold"],[null,0,"no"],[6,2],[7,9]])";
  std::vector<std::string> origins;
  std::optional<CallReply> held;
  BatchAnswers answers(
      [&](std::string_view origin, const BridgeCall& call, CallReply reply) {
        origins.emplace_back(origin);
        const std::string& command = std::get<InvokeCall>(call).command;
        if (command == "a") {
          reply.resolve("a");
        } else if (command == "hold") {
          held.emplace(std::move(reply));
        } else if (command == "no") {
          reply.reject("no");
        }
      },
      message.size());
  ASSERT_TRUE(std::holds_alternative<BatchTaken>(read_bridge_message(message, answers)));
  held->resolve("too late");  // after its handling returned: lost, not a second answer
  const std::string text = std::move(answers).text();

  EXPECT_EQ(origins, std::vector<std::string>(4, "o"));
  const auto line_end = text.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  const std::string dropped = R"("The call was dropped without an answer")";
  EXPECT_EQ(json::parse(text.substr(0, line_end)),
            json::parse(R"([[1,1,"a"],[3,0,)" + dropped + R"(],["four",0,)" + dropped +
                        R"(],[null,0,"no"],)"
                        R"([7,0,"Malformed bridge message: unknown call kind"]])"));
  EXPECT_EQ(json::parse(text.substr(line_end + 1)),
            json::parse(R"([[2,0,"open_oauth_url",{"url":"u"}],[6,2]])"));
}

TEST(BatchAnswers, HandlesNoCallOfAMessageThatEndsMalformed) {
  // The fault comes after well-formed calls: none of them may be handled.
  for (const std::string message : {
           "o\n"
           R"([[1,0,"a"],[2,0,"a"])",
           "o\n"
           R"([[1,0,"a"],[2,0,"a")",
           "o\n"
           R"([[1,0,"a"]] [)",
       }) {
    int handled = 0;
    BatchAnswers answers([&](std::string_view, const BridgeCall&, CallReply) { ++handled; },
                         message.size());
    EXPECT_TRUE(std::holds_alternative<MalformedMessage>(read_bridge_message(message, answers)))
        << message;
    EXPECT_EQ(handled, 0) << message;
  }
}

TEST(BatchAnswers, ReadsAnotherMessageWhileTakingTheCallsOfOne) {
  // A handler that reads a message of its own must not disturb the batch being read.
  const std::string message =
      "o\n"
      R"([[1,0,"a",{"n":1}],[2,0,"b",{"n":2}]])";
  std::vector<std::string> seen;
  BatchAnswers answers(
      [&](std::string_view, const BridgeCall& call, CallReply reply) {
        const auto inner = decode_bridge_message(R"({"origin":"p","call":[1,0,"inner",[1,2,3]]})");
        ASSERT_TRUE(std::holds_alternative<BridgeMessage>(inner));
        const auto& invoke = std::get<InvokeCall>(call);
        seen.push_back(invoke.command + invoke.args.dump());
        reply.resolve(nullptr);
      },
      message.size());
  ASSERT_TRUE(std::holds_alternative<BatchTaken>(read_bridge_message(message, answers)));
  EXPECT_EQ(seen, (std::vector<std::string>{R"(a{"n":1})", R"(b{"n":2})"}));
}

TEST(BatchAnswers, LeavesOutOnlyTheCallsThatAnswerLater) {
  const std::vector<std::pair<BridgeCall, bool>> cases = {
      {InvokeCall{"greet", json::object()}, true},
      {InvokeCall{"get_app_version", json::object()}, true},
      {InvokeCall{"no_such_command", json::object()}, true},
      {InvokeCall{"open_oauth_url", json::object()}, false},
      {ListenCall{"oauth-callback"}, true},
      {SessionKeyCall{}, false},
      {EndSessionCall{}, false},
  };
  for (const auto& [call, at_once] : cases) EXPECT_EQ(call_answers_at_once(call), at_once);
}

TEST(EventName, FollowsTheNameRule) {
  for (const char* good : {"oauth-callback", "a", "A_b:c/d-e", "ünïcödé", "事件", "x1٣", "²"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  for (const char* bad :
       {"", "a b", "a.b", "a*b", "tab\t", "emoji😀", "a\"b", "<script>", "\xff\xfe"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
  EXPECT_EQ(kInvalidEventNameMessage,
            "invalid args `event` for command `listen`: Event name must include only "
            "alphanumeric characters, `-`, `/`, `:` and `_`.");
}

TEST(BridgeScripts, EmbedOriginsAsJsonData) {
  const std::vector<std::string> origins = {"vorn-app://localhost", "https://a.test'];alert(1)//"};
  const std::string page = page_bridge_script(origins, origins.front());
  EXPECT_NE(page.find(R"(["vorn-app://localhost","https://a.test'];alert(1)//"])"),
            std::string::npos);
  const std::string world = world_bridge_script(origins);
  for (const char* placeholder : {"__VORN_ORIGINS__", "__VORN_APP_ORIGIN__"}) {
    EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
    EXPECT_EQ(world.find(placeholder), std::string::npos) << placeholder;
  }
  // The web-process module delivers events through the mark by this name alone.
  EXPECT_NE(world.find(std::string(kDeliverEventMark)), std::string::npos);
}

}  // namespace
}  // namespace vorn
