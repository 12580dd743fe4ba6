/*
 * Decides which bytes need a percent-escape in each part of a URL, and writes and reads those
 * escapes. The set tests build on one another, so adding a byte to one also adds it to the sets
 * that call it. Both append functions go through in_encode_set; the code point form turns its
 * input into UTF-8 bytes and hands them to the string form.
 */
#include "core/url/percent_encoding.hpp"

#include "core/url/utf8.hpp"

namespace vorn::url {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The -1 lets percent_decode tell a bad digit from the value 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The upper bound takes in DEL and all bytes of multi-byte UTF-8 sequences.
bool in_c0_control_set(unsigned char byte) { return byte < 0x20 || byte > 0x7E; }

bool in_query_set(unsigned char byte) {
  return in_c0_control_set(byte) || byte == ' ' || byte == '"' || byte == '#' || byte == '<' ||
         byte == '>';
}

bool in_path_set(unsigned char byte) {
  return in_query_set(byte) || byte == '?' || byte == '^' || byte == '`' || byte == '{' ||
         byte == '}';
}

bool in_userinfo_set(unsigned char byte) {
  return in_path_set(byte) || byte == '/' || byte == ':' || byte == ';' || byte == '=' ||
         byte == '@' || (byte >= '[' && byte <= ']') || byte == '|';
}

bool in_component_set(unsigned char byte) {
  // '$' to '&' includes '%', so from this set on an existing escape is encoded again ("%20"
  // becomes "%2520"); the smaller sets leave it as it is.
  return in_userinfo_set(byte) || (byte >= '$' && byte <= '&') || byte == '+' || byte == ',';
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  switch (set) {
    case EncodeSet::kC0Control:
      return in_c0_control_set(byte);
    case EncodeSet::kFragment:
      return in_c0_control_set(byte) || byte == ' ' || byte == '"' || byte == '<' || byte == '>' ||
             byte == '`';
    case EncodeSet::kQuery:
      return in_query_set(byte);
    case EncodeSet::kSpecialQuery:
      return in_query_set(byte) || byte == '\'';
    case EncodeSet::kPath:
      return in_path_set(byte);
    case EncodeSet::kUserinfo:
      return in_userinfo_set(byte);
    case EncodeSet::kComponent:
      return in_component_set(byte);
    case EncodeSet::kFormUrlencoded:
      // A space comes out as "%20" here too; this code does not write '+' for it.
      return in_component_set(byte) || byte == '!' || (byte >= '\'' && byte <= ')') || byte == '~';
  }
  return true;
}

void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set) {
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set)) {
      out.push_back('%');
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
}

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  if (code_point < 0x80 && !in_encode_set(static_cast<unsigned char>(code_point), set)) {
    out.push_back(static_cast<char>(code_point));
    return;
  }
  std::string bytes;
  // U+00E9 becomes the bytes C3 A9 and so "%C3%A9".
  append_utf8(bytes, code_point);
  append_percent_encoded(out, bytes, set);
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      // Decoded output is not scanned again: "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace vorn::url
