/*
 * Decides which bytes must be written as %XX and converts text both ways. The private predicates
 * build on one another, and InEncodeSet maps an EncodeSet to the right one, with a few extra bytes
 * for some sets. Both AppendPercentEncoded overloads ask it about each byte and append to the
 * caller's string, while PercentDecode works without any set.
 */
#include "core/url/percent_encoding.hpp"

#include "core/url/utf8.hpp"

namespace vorn::url {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Returns -1 for anything but a hex digit, which is how PercentDecode recognises a "%" that starts
// no escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool InC0ControlSet(unsigned char byte) { return byte < 0x20 || byte > 0x7E; }

bool InQuerySet(unsigned char byte) {
  return InC0ControlSet(byte) || byte == ' ' || byte == '"' || byte == '#' || byte == '<' ||
         byte == '>';
}

bool InPathSet(unsigned char byte) {
  return InQuerySet(byte) || byte == '?' || byte == '^' || byte == '`' || byte == '{' ||
         byte == '}';
}

bool InUserinfoSet(unsigned char byte) {
  return InPathSet(byte) || byte == '/' || byte == ':' || byte == ';' || byte == '=' ||
         byte == '@' || (byte >= '[' && byte <= ']') || byte == '|';
}

bool InComponentSet(unsigned char byte) {
  // The range "$" to "&" takes in "%", so under this set an existing "%20" becomes "%2520"; the
  // userinfo set and those below it leave "%" alone.
  return InUserinfoSet(byte) || (byte >= '$' && byte <= '&') || byte == '+' || byte == ',';
}

}  // namespace

bool InEncodeSet(unsigned char byte, EncodeSet set) {
  switch (set) {
    case EncodeSet::kC0Control:
      return InC0ControlSet(byte);
    case EncodeSet::kFragment:
      return InC0ControlSet(byte) || byte == ' ' || byte == '"' || byte == '<' || byte == '>' ||
             byte == '`';
    case EncodeSet::kQuery:
      return InQuerySet(byte);
    case EncodeSet::kSpecialQuery:
      return InQuerySet(byte) || byte == '\'';
    case EncodeSet::kPath:
      return InPathSet(byte);
    case EncodeSet::kUserinfo:
      return InUserinfoSet(byte);
    case EncodeSet::kComponent:
      return InComponentSet(byte);
    case EncodeSet::kFormUrlencoded:
      return InComponentSet(byte) || byte == '!' || (byte >= '\'' && byte <= ')') || byte == '~';
  }
  return true;
}

void AppendPercentEncoded(std::string& out, std::string_view utf8, EncodeSet set) {
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (InEncodeSet(byte, set)) {
      out.push_back('%');
      // High nibble first: 0xE9 gives "E9".
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
}

void AppendPercentEncoded(std::string& out, char32_t code_point, EncodeSet set) {
  // An ASCII code point outside the set is its own UTF-8 byte, so it needs no temporary string.
  if (code_point < 0x80 && !InEncodeSet(static_cast<unsigned char>(code_point), set)) {
    out.push_back(static_cast<char>(code_point));
    return;
  }
  std::string bytes;
  AppendUtf8(bytes, code_point);
  AppendPercentEncoded(out, bytes, set);
}

std::string PercentDecode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // The bound is tested before the digits are read, so a trailing "%4" is copied as it stands.
    if (input[i] == '%' && i + 2 < input.size() && HexValue(input[i + 1]) >= 0 &&
        HexValue(input[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(input[i + 1]) * 16 + HexValue(input[i + 2])));
      // Skips both digits, and the decoded byte is not scanned again: "%2541" yields "%41".
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace vorn::url
