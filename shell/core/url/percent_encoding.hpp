#pragma once

#include <string>
#include <string_view>

namespace vorn::url {

// The percent-encode sets of the URL Standard, each a superset of the one before it (fragment and
// query branch off the C0 control set; special-query and path branch off query).
enum class EncodeSet {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

// Whether `byte` of a UTF-8 sequence must be written as %XX under `set`. Every byte at or above
// 0x80 is in every set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends the UTF-8 bytes of `utf8`, percent-encoding those in `set`.
void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set);

// Appends one code point, UTF-8 encoded and percent-encoded under `set`.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);

// Replaces each %XX with the byte it names; a % not followed by two hex digits stays as it is.
// The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view input);

}  // namespace vorn::url
