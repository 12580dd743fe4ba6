/*
 * Reads a string argument of a page call, or builds the text its promise is rejected with: a
 * prefix naming key and command, then the missing key or the type found.
 */
#include "core/bridge/command_args.hpp"

namespace vorn {

namespace {
std::string argument_prefix(std::string_view command, std::string_view key) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ");
  return text;
}

// Numbers and booleans carry their value, so 5 gives "integer `5`" and 1.5 gives "floating point
// `1.5`". Strings and containers are named by kind alone, which keeps the message short however
// much the page sent.
std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    default:
      return "value";
  }
}
}  // namespace

std::string describe_type_mismatch(const nlohmann::json& value, std::string_view expected) {
  std::string text = "invalid type: ";
  text.append(describe_value(value)).append(", expected ").append(expected);
  return text;
}

std::variant<std::string, ArgumentError> decode_string_argument(const nlohmann::json& args,
                                                                std::string_view command,
                                                                std::string_view key) {
  // Arguments that are not an object, such as an array, are reported like an object without the
  // key.
  const auto member = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || member == args.end()) {
    std::string message = argument_prefix(command, key);
    message.append("command ").append(command).append(" missing required key ").append(key);
    return ArgumentError{std::move(message)};
  }
  // A null member counts as present, so it ends in "invalid type: null, expected a string" rather
  // than in the missing-key message.
  if (!member->is_string()) {
    return ArgumentError{argument_prefix(command, key) +
                         describe_type_mismatch(*member, "a string")};
  }
  return member->get<std::string>();
}

}  // namespace vorn
