/*
 * Turns the host text of a URL into a Host and writes hosts back as text. parse_host picks the
 * route: brackets lead to the IPv6 parser, a non-special scheme to the opaque parser, and the rest
 * is percent-decoded, converted by domain_to_ascii, checked for forbidden characters and then read
 * as IPv4 if its last label is a number. The order matters, since decoding and mapping can produce
 * dots, digits or forbidden characters that the later steps must see. Failure travels up as
 * nullopt, and the functions share no mutable state.
 */
#include "core/url/host.hpp"

#include <algorithm>
#include <vector>

#include "core/url/percent_encoding.hpp"
#include "core/url/utf8.hpp"

namespace vorn::url {

namespace {

// '%' is absent here, so an opaque host may carry percent-escapes; the domain set below adds it.
bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char c) {
  // Compared as unsigned: where char is signed, a byte from 0x80 up would be negative and pass for
  // a control character.
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a hex digit, which callers check first. Setting bit 0x20 folds upper case to lower, so
// 'F' becomes 'f' and gives 15.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Gives one part more than there are dots, so the result has at least one part and back() is valid
// even for empty input. Empty parts are kept: "1..2" gives "1", "" and "2". The parts are views
// into `input`, which must outlive them.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot = input.find('.'); dot != std::string_view::npos;
       dot = input.find('.', start)) {
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
  parts.push_back(input.substr(start));
  return parts;
}

// Values above this are all equally out of range; saturating keeps long digit runs from
// overflowing.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 40;

// The IPv4 number parser: decimal, 0x-prefixed hexadecimal or 0-prefixed octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" counts as zero. A lone "0" does not get here empty, because the octal prefix needs
  // two characters.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : input) {
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // Capping at each digit keeps the next product within 64 bits: 2^40 * 16 + 15 still fits.
    value = std::min(value * radix + digit, kIpv4NumberCap);
  }
  return value;
}

// Whether the last dot-separated part of a domain is a number, so the host is an IPv4 address.
bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // One trailing dot is ignored, so "1.2.3.4." still ends in a number; empty input does not.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

// The opaque-host parser.
std::optional<Host> parse_opaque_host(std::string_view input) {
  // Must precede the encoding, which would turn a tab or NUL into an escape and hide it.
  if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) return std::nullopt;
  if (input.empty()) return Host::empty();
  std::string encoded;
  // This set leaves '%' alone, so escapes already in the input are not encoded twice.
  append_percent_encoded(encoded, input, EncodeSet::kC0Control);
  return Host::opaque(std::move(encoded));
}

// Re-encodes bytes as valid UTF-8, each ill-formed sequence becoming U+FFFD.
std::string utf8_decode_without_bom(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char32_t code_point : decode_utf8(bytes)) append_utf8(out, code_point);
  return out;
}

}  // namespace

// The factories leave the fields that a kind does not use empty or zero. The defaulted operator==
// compares all fields, so a leftover value there would make equal hosts differ.
Host Host::domain(std::string ascii_domain) {
  return Host(Kind::kDomain, std::move(ascii_domain), 0, {});
}
Host Host::ipv4(std::uint32_t address) { return Host(Kind::kIpv4, {}, address, {}); }
Host Host::ipv6(const Ipv6Address& address) { return Host(Kind::kIpv6, {}, 0, address); }
Host Host::opaque(std::string encoded) { return Host(Kind::kOpaque, std::move(encoded), 0, {}); }
Host Host::empty() { return Host(Kind::kEmpty, {}, 0, {}); }

std::string Host::serialize() const {
  switch (kind_) {
    case Kind::kIpv4:
      return serialize_ipv4(ipv4_);
    case Kind::kIpv6:
      return "[" + serialize_ipv6(ipv6_) + "]";
    case Kind::kDomain:
    case Kind::kOpaque:
    case Kind::kEmpty:
      break;
  }
  return name_;
}

// Accepts one to four parts, the last of which fills all the bytes that the others leave. "0x7f.1"
// gives 127 and 1, so the address is 127 * 2^24 + 1, or 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With n parts the last one spans 5 - n bytes: four parts limit it to 2^8, one part to 2^32.
  // This also keeps the sum below within 32 bits.
  const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return static_cast<std::uint32_t>(address);
}

// Fills the pieces from left to right as if "::" stood for nothing, notes in `compress` where the
// pieces after it begin, and moves those to the end once the input is used up.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t index) { return index < input.size() ? input[index] : '\0'; };
  const auto at_end = [&] { return pointer >= input.size(); };

  if (at(pointer) == ':' && !at_end()) {
    if (at(pointer + 1) != ':' || pointer + 1 >= input.size()) return std::nullopt;
    pointer += 2;
    // The pieces after a leading "::" start at index 1, as the "::" stands for at least one zero
    // piece.
    ++piece_index;
    compress = piece_index;
  }
  while (!at_end()) {
    if (piece_index == 8) return std::nullopt;
    if (input[pointer] == ':') {
      // A second "::" would leave the number of zeros in each gap open.
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_end() && is_ascii_hex_digit(input[pointer])) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(input[pointer]));
      ++pointer;
      ++length;
    }
    if (!at_end() && input[pointer] == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal are the first decimal number, so the pointer goes back
      // to read them again.
      pointer -= length;
      // Four bytes need two pieces, so index 6 is the last place where they can start.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!at_end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[pointer] == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at_end() || !is_ascii_digit(input[pointer])) return std::nullopt;
        while (!at_end() && is_ascii_digit(input[pointer])) {
          const auto number = static_cast<unsigned>(input[pointer] - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // A digit after a leading zero is refused: "0" is fine, "01" is not.
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          // Tested after each digit, so a long run of digits fails before it can overflow.
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two numbers share a piece: 1 and then 2 give 0x0102. The index moves on after the second
        // and the fourth.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!at_end() && input[pointer] == ':') {
      ++pointer;
      // A single colon at the end, as in "1:", promises a piece that does not follow.
      if (at_end()) return std::nullopt;
    } else if (!at_end()) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Swaps the pieces after "::" to the end, last one first; the zeros they trade places with
    // fill the gap. For "1::2", `compress` is 2 and piece_index 3, so one swap moves the 2 from
    // index 2 to index 7.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first of the longest runs of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece written as "0", and the strict comparison below keeps
  // the first of equally long runs.
  std::size_t longest = 1;
  for (std::size_t i = 0; i < address.size();) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < address.size() && address[end] == 0) ++end;
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (compress && i == *compress) {
      // After an earlier piece its own colon is already written, so one more completes the "::".
      // The loop's ++i skips the last zero of the run.
      out += i == 0 ? "::" : ":";
      i += longest - 1;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (address[i] >> shift) & 0xF;
      // Leading zeros are dropped, but the last digit is written even when it is zero, so a zero
      // piece gives "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      out.push_back(kHex[digit]);
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails on its last character.
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host::ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);
  const std::string domain = utf8_decode_without_bom(percent_decode(input));
  std::optional<std::string> ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  // Checked after the conversion because "%2F" has become '/' by now. A '%' still here, such as
  // from "%25", fails too.
  if (std::any_of(ascii_domain->begin(), ascii_domain->end(), is_forbidden_domain_code_point)) {
    return std::nullopt;
  }
  if (ends_in_a_number(*ascii_domain)) {
    const std::optional<std::uint32_t> address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return Host::ipv4(*address);
  }
  return Host::domain(std::move(*ascii_domain));
}

}  // namespace vorn::url
