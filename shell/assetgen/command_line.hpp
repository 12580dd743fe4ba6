#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "core/assets/define_substitution.hpp"

namespace vorn::assetgen {

struct Options {
  std::filesystem::path out;
  Defines defines;
  std::vector<std::filesystem::path> roots;  // in the order given; later ones take precedence
};

// Parses `--out FILE --root DIR [--root DIR ...] [--define NAME=VALUE ...]` (any order).
// Throws std::invalid_argument with a message for the user on a malformed command line.
Options parse_command_line(std::span<const std::string_view> arguments);

}  // namespace vorn::assetgen
