#pragma once

#include <string>
#include <string_view>

namespace vorn::url {

// Decodes UTF-8 into code points. Each maximal ill-formed subsequence becomes one U+FFFD, as
// the web's UTF-8 decoder does, so any byte string yields a valid code point sequence.
std::u32string decode_utf8(std::string_view bytes);

// Appends the UTF-8 encoding of `code_point` (a Unicode scalar value) to `out`.
void append_utf8(std::string& out, char32_t code_point);

// Number of code points in a valid UTF-8 string.
std::size_t count_code_points(std::string_view utf8);

}  // namespace vorn::url
