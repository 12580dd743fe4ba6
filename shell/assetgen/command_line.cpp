/*
 * Reads the arguments as option and value pairs in a single pass, then checks that an output file
 * and at least one root were given. Malformed input throws at the first problem found.
 */
#include "command_line.hpp"

#include <stdexcept>
#include <string>

namespace vorn::assetgen {

Options parse_command_line(std::span<const std::string_view> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view option = arguments[i];
    if (option != "--out" && option != "--root" && option != "--define") {
      throw std::invalid_argument("unknown argument '" + std::string(option) + "'");
    }
    if (i + 1 == arguments.size()) {
      throw std::invalid_argument(std::string(option) + " needs a value");
    }
    // Takes the next argument whatever it looks like: "--out --root" makes "--root" the output
    // file.
    const std::string_view value = arguments[++i];
    if (option == "--out") {
      if (!options.out.empty()) {
        throw std::invalid_argument("--out given twice");
      }
      options.out = value;
    } else if (option == "--root") {
      options.roots.emplace_back(value);
    } else {
      const std::size_t equals = value.find('=');
      const std::string_view name = value.substr(0, equals);
      // Must come before the value is cut out: without "=", `equals + 1` would wrap to 0.
      if (equals == std::string_view::npos || !is_define_name(name)) {
        throw std::invalid_argument("--define needs NAME=VALUE with a plain NAME, got '" +
                                    std::string(value) + "'");
      }
      if (!options.defines.emplace(name, value.substr(equals + 1)).second) {
        throw std::invalid_argument("--define " + std::string(name) + " given twice");
      }
    }
  }
  // A path such as "dir/" has no file name and is refused like a missing one.
  if (options.out.empty() || options.out.filename().empty()) {
    throw std::invalid_argument("--out FILE is required");
  }
  if (options.roots.empty()) {
    throw std::invalid_argument("at least one --root DIR is required");
  }
  return options;
}

}  // namespace vorn::assetgen
