#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace vorn {

// A page call's argument that could not be decoded; `message` is what the page's promise is
// rejected with.
struct ArgumentError {
  std::string message;
};

// Reads the string member `key` of a command's arguments object.
std::variant<std::string, ArgumentError> decode_string_argument(const nlohmann::json& args,
                                                                std::string_view command,
                                                                std::string_view key);

// "invalid type: number `5`, expected a string": the reader's description of a value that is not
// of the expected JSON type.
std::string describe_type_mismatch(const nlohmann::json& value, std::string_view expected);

}  // namespace vorn
