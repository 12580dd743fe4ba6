#include "core/bridge_message.hpp"

#include <gtest/gtest.h>

#include "core/bridge_scripts.hpp"
#include "core/event_name.hpp"

namespace vorn {
namespace {

using json = nlohmann::json;

TEST(BridgeMessage, DecodesEachKindOfCall) {
  auto invoke = decode_bridge_message(
      R"({"origin":"vorn-app://localhost","call":{"id":1,"kind":"invoke","command":"greet","args":{"name":"x"}}})");
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(invoke));
  const auto& message = std::get<BridgeMessage>(invoke);
  EXPECT_EQ(message.origin, "vorn-app://localhost");
  const auto& call = std::get<InvokeCall>(message.call);
  EXPECT_EQ(call.command, "greet");
  EXPECT_EQ(call.args, json({{"name", "x"}}));

  auto no_args = decode_bridge_message(
      R"({"origin":"o","call":{"kind":"invoke","command":"get_app_version"}})");
  EXPECT_EQ(std::get<InvokeCall>(std::get<BridgeMessage>(no_args).call).args, json::object());

  auto listen = decode_bridge_message(R"({"origin":"o","call":{"kind":"listen","event":"a-b"}})");
  EXPECT_EQ(std::get<ListenCall>(std::get<BridgeMessage>(listen).call).event, "a-b");

  auto listen_number = decode_bridge_message(R"({"origin":"o","call":{"kind":"listen","event":5}})");
  EXPECT_FALSE(is_valid_event_name(std::get<ListenCall>(std::get<BridgeMessage>(listen_number).call).event));

  auto key = decode_bridge_message(R"({"origin":"o","call":{"kind":"session-key"}})");
  EXPECT_TRUE(std::holds_alternative<SessionKeyCall>(std::get<BridgeMessage>(key).call));
}

TEST(BridgeMessage, RefusesMalformedMessages) {
  const std::string deep(100000, '[');
  for (const std::string& text : std::vector<std::string>{
       "", "null", "[]", "\"text\"", "{", R"({"call":{"kind":"invoke","command":"x"}})",
        R"({"origin":1,"call":{"kind":"invoke","command":"x"}})",
        R"({"origin":"o","call":"invoke"})", R"({"origin":"o","call":{"command":"x"}})",
        R"({"origin":"o","call":{"kind":"invoke"}})",
        R"({"origin":"o","call":{"kind":"invoke","command":7}})",
        R"({"origin":"o","call":{"kind":"spawn"}})", deep}) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_TRUE(std::holds_alternative<MalformedMessage>(decode_bridge_message(text)));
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

TEST(EventName, FollowsTheNameRule) {
  for (const char* good : {"oauth-callback", "a", "A_b:c/d-e", "ünïcödé", "事件", "x1٣", "²"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  for (const char* bad : {"", "a b", "a.b", "a*b", "tab\t", "emoji😀", "a\"b", "<script>",
                          "\xff\xfe"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
  EXPECT_EQ(kInvalidEventNameMessage,
            "invalid args `event` for command `listen`: Event name must include only "
            "alphanumeric characters, `-`, `/`, `:` and `_`.");
}

TEST(BridgeScripts, EmbedOriginsAsJsonData) {
  // The second origin would end a single-quoted string and its array if it were pasted into the
  // script as it is. Written as JSON it stays inside double quotes.
  const std::vector<std::string> origins = {"vorn-app://localhost", "https://a.test'];alert(1)//"};
  const std::string page = page_bridge_script(origins, origins.front());
  EXPECT_NE(page.find(R"(["vorn-app://localhost","https://a.test'];alert(1)//"])"),
            std::string::npos);
  const std::string world = world_bridge_script(origins);
  // Finding none of these names shows that each was replaced by a real value in both scripts.
  for (const char* placeholder : {"__VORN_ORIGINS__", "__VORN_APP_ORIGIN__", "__VORN_HANDLER__"}) {
    EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
    EXPECT_EQ(world.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_NE(world.find("messageHandlers.vorn"), std::string::npos);
}

}  // namespace
}  // namespace vorn
