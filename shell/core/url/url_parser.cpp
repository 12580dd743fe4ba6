// The basic URL parser: a state machine over the input's code points, one method per state,
// named as the URL Standard names the states. No state override: the parser only builds new
// records, it never edits one through a setter.

#include <string>
#include <string_view>
#include <utility>

#include "core/url/host.hpp"
#include "core/url/percent_encoding.hpp"
#include "core/url/url.hpp"
#include "core/url/utf8.hpp"

namespace vorn::url {

namespace {

// Stands for the end of the input; no code point has this value.
constexpr char32_t kEof = 0xFFFFFFFF;

// In kOpaquePath the URL's path is one string; kPathStart and kPath work on a list of segments, so
// one parse must not mix the two kinds.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char32_t ascii_lowercase(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Accepts both "C:" and "C|". The size test comes first and keeps the two index reads in range.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Only `a` is lowercased, so `lower` must already be lowercase: "%2E" then matches "%2e".
bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (static_cast<char>(ascii_lowercase(static_cast<unsigned char>(a[i]))) != lower[i]) {
      return false;
    }
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// A dot may be spelled "%2e", so ".%2E" goes up one level just as ".." does; it must not end up as
// an ordinary segment.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Strips leading and trailing C0 controls and spaces, and drops every tab and newline.
std::u32string preprocess(std::string_view bytes) {
  // Decoding comes first, so positions in the parser count code points, not bytes.
  const std::u32string decoded = decode_utf8(bytes);
  std::size_t begin = 0;
  std::size_t end = decoded.size();
  while (begin < end && decoded[begin] <= 0x20) ++begin;
  while (end > begin && decoded[end - 1] <= 0x20) --end;
  std::u32string input;
  input.reserve(end - begin);
  // Tabs and newlines go wherever they stand, so "ht", a newline and "tp:" read as "http:". Spaces
  // inside the input stay.
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = decoded[i];
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  }
  return input;
}

}  // namespace

// Walks `input_` with `pointer_` and fills in `url_` on the way. A state method either consumes
// its code point or steps `pointer_` back by one, which makes run() hand the same code point to
// the next state. `buffer_` carries the part being read from call to call and is emptied before
// the next part, except where a drive letter passes from kFileHost to kPath. A method that returns
// false ends the parse without a URL. An instance serves one run(), because the result is moved
// out.
class UrlParser {
 public:
  // `base` is kept as a pointer, not copied, so the base URL must outlive run().
  UrlParser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run() {
    for (;; ++pointer_) {
      const char32_t c = code_point_at(pointer_);
      if (!step(c)) return std::nullopt;
      if (pointer_ >= length()) break;
    }
    return std::move(url_);
  }

 private:
  bool step(char32_t c) {
    switch (state_) {
      case State::kSchemeStart:
        return scheme_start_state(c);
      case State::kScheme:
        return scheme_state(c);
      case State::kNoScheme:
        return no_scheme_state(c);
      case State::kSpecialRelativeOrAuthority:
        return special_relative_or_authority_state(c);
      case State::kPathOrAuthority:
        return path_or_authority_state(c);
      case State::kRelative:
        return relative_state(c);
      case State::kRelativeSlash:
        return relative_slash_state(c);
      case State::kSpecialAuthoritySlashes:
        return special_authority_slashes_state(c);
      case State::kSpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes_state(c);
      case State::kAuthority:
        return authority_state(c);
      case State::kHost:
        return host_state(c);
      case State::kPort:
        return port_state(c);
      case State::kFile:
        return file_state(c);
      case State::kFileSlash:
        return file_slash_state(c);
      case State::kFileHost:
        return file_host_state(c);
      case State::kPathStart:
        return path_start_state(c);
      case State::kPath:
        return path_state(c);
      case State::kOpaquePath:
        return opaque_path_state(c);
      case State::kQuery:
        return query_state(c);
      case State::kFragment:
        return fragment_state(c);
    }
    return false;
  }

  bool scheme_start_state(char32_t c) {
    if (is_ascii_alpha(c)) {
      buffer_.push_back(static_cast<char>(ascii_lowercase(c)));
      state_ = State::kScheme;
    } else {
      state_ = State::kNoScheme;
      // On empty input this gives -1, which the loop's increment brings back to 0, so the next
      // state still runs.
      --pointer_;
    }
    return true;
  }

  bool scheme_state(char32_t c) {
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
      buffer_.push_back(static_cast<char>(ascii_lowercase(c)));
      return true;
    }
    if (c != ':') {
      // Not a scheme after all: start over, reading the input as a relative reference.
      buffer_.clear();
      state_ = State::kNoScheme;
      // The loop's increment turns -1 into 0. This also works when the input ended inside the
      // would-be scheme, as with "abc".
      pointer_ = -1;
      return true;
    }
    url_.scheme_ = std::move(buffer_);
    // A moved-from string has unspecified contents, so it is cleared before the next state appends
    // to it.
    buffer_.clear();
    // The order of these tests matters: "file" has states of its own and must not fall into the
    // branches for special schemes.
    if (url_.scheme_ == "file") {
      state_ = State::kFile;
    } else if (url_.is_special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      state_ = State::kSpecialRelativeOrAuthority;
    } else if (url_.is_special()) {
      state_ = State::kSpecialAuthoritySlashes;
    } else if (remaining_starts_with(U"/")) {
      state_ = State::kPathOrAuthority;
      // Skips the "/" just looked at, so "foo:/bar" enters the next state at "b".
      ++pointer_;
    } else {
      // Gives `path_` its string form, which opaque_path_state() relies on.
      url_.path_ = std::string();
      state_ = State::kOpaquePath;
    }
    return true;
  }

  bool no_scheme_state(char32_t c) {
    // A relative reference needs a base, and an opaque path has no segments to resolve against. On
    // such a base "#x" works and "y" fails.
    if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) return false;
    if (base_->has_opaque_path()) {
      url_.scheme_ = base_->scheme_;
      url_.path_ = base_->path_;
      url_.query_ = base_->query_;
      url_.fragment_ = std::string();
      state_ = State::kFragment;
    } else {
      state_ = base_->scheme_ == "file" ? State::kFile : State::kRelative;
      --pointer_;
    }
    return true;
  }

  bool special_relative_or_authority_state(char32_t c) {
    if (c == '/' && remaining_starts_with(U"/")) {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = State::kRelative;
      --pointer_;
    }
    return true;
  }

  bool path_or_authority_state(char32_t c) {
    if (c == '/') {
      state_ = State::kAuthority;
    } else {
      state_ = State::kPath;
      --pointer_;
    }
    return true;
  }

  bool relative_state(char32_t c) {
    url_.scheme_ = base_->scheme_;
    if (c == '/' || (url_.is_special() && c == '\\')) {
      state_ = State::kRelativeSlash;
      return true;
    }
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_ = std::string();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment_ = std::string();
      state_ = State::kFragment;
    } else if (c != kEof) {
      url_.query_.reset();
      shorten_path();
      state_ = State::kPath;
      --pointer_;
    }
    return true;
  }

  // After one slash the path starts at the root, so credentials, host and port come from the base
  // but its path does not. A second slash starts a new authority, and then only the scheme is
  // inherited.
  bool relative_slash_state(char32_t c) {
    if (url_.is_special() && (c == '/' || c == '\\')) {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      state_ = State::kAuthority;
    } else {
      url_.username_ = base_->username_;
      url_.password_ = base_->password_;
      url_.host_ = base_->host_;
      url_.port_ = base_->port_;
      state_ = State::kPath;
      --pointer_;
    }
    return true;
  }

  bool special_authority_slashes_state(char32_t c) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    if (c == '/' && remaining_starts_with(U"/")) {
      ++pointer_;
    } else {
      --pointer_;
    }
    return true;
  }

  bool special_authority_ignore_slashes_state(char32_t c) {
    if (c != '/' && c != '\\') {
      state_ = State::kAuthority;
      --pointer_;
    }
    return true;
  }

  // Collects text before knowing whether it is credentials or a host: an "@" settles the first, a
  // delimiter the second.
  bool authority_state(char32_t c) {
    if (c == '@') {
      // Everything so far was credentials; a second "@" belongs to them too.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      // The first ":" splits username from password and is dropped; later ones belong to the
      // password, since the flag stays set across "@" signs. "a:b@c@h" gives the username "a" and
      // the password "b%40c".
      for (const char byte : buffer_) {
        if (byte == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
        append_percent_encoded(target, std::string_view(&byte, 1), EncodeSet::kUserinfo);
      }
      buffer_.clear();
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
      if (at_sign_seen_ && buffer_.empty()) return false;  // host-missing
      // Read the buffer again, this time as the host.
      pointer_ -= static_cast<std::ptrdiff_t>(count_code_points(buffer_)) + 1;
      // `pointer_` now stands one before the host's first code point, ready for the loop's
      // increment. It counts code points while `buffer_` holds UTF-8 bytes, so the buffer's size
      // would step back too far for a host with "é".
      buffer_.clear();
      state_ = State::kHost;
    } else {
      append_utf8(buffer_, c);
    }
    return true;
  }

  // A ":" ends the host except between brackets, where it belongs to an IPv6 address such as
  // "[::1]".
  bool host_state(char32_t c) {
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return false;  // host-missing
      if (!parse_host_from_buffer()) return false;
      state_ = State::kPort;
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
      // The delimiter is left for path_start_state(), which chooses between path, query and
      // fragment by it.
      --pointer_;
      if (url_.is_special() && buffer_.empty()) return false;  // host-missing
      if (!parse_host_from_buffer()) return false;
      state_ = State::kPathStart;
    } else {
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      append_utf8(buffer_, c);
    }
    return true;
  }

  bool port_state(char32_t c) {
    if (is_ascii_digit(c)) {
      // Leading zeros are dropped as they come so that a long run of them stays cheap.
      if (buffer_ == "0") buffer_.clear();
      buffer_.push_back(static_cast<char>(c));
      // Tested at each digit, so std::stoul() below gets at most five digits and cannot overflow.
      // "00080" is held as "80" and passes.
      if (buffer_.size() > 5) return false;  // port-out-of-range
      return true;
    }
    if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
      if (!buffer_.empty()) {
        const unsigned long port = std::stoul(buffer_);
        if (port > 65535) return false;  // port-out-of-range
        if (default_port(url_.scheme_) == port) {
          url_.port_.reset();
        } else {
          url_.port_ = static_cast<std::uint16_t>(port);
        }
        buffer_.clear();
      }
      state_ = State::kPathStart;
      --pointer_;
      return true;
    }
    return false;  // port-invalid
  }

  bool file_state(char32_t c) {
    url_.scheme_ = "file";
    url_.host_ = Host::empty();
    if (c == '/' || c == '\\') {
      state_ = State::kFileSlash;
    } else if (base_ != nullptr && base_->scheme_ == "file") {
      url_.host_ = base_->host_;
      url_.path_ = base_->path_;
      url_.query_ = base_->query_;
      if (c == '?') {
        url_.query_ = std::string();
        state_ = State::kQuery;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
      } else if (c != kEof) {
        url_.query_.reset();
        if (!rest_starts_with_windows_drive_letter()) {
          shorten_path();
        } else {
          path_segments().clear();
        }
        state_ = State::kPath;
        --pointer_;
      }
    } else {
      state_ = State::kPath;
      --pointer_;
    }
    return true;
  }

  bool file_slash_state(char32_t c) {
    if (c == '/' || c == '\\') {
      state_ = State::kFileHost;
      return true;
    }
    if (base_ != nullptr && base_->scheme_ == "file") {
      url_.host_ = base_->host_;
      const auto* base_segments = std::get_if<std::vector<std::string>>(&base_->path_);
      if (!rest_starts_with_windows_drive_letter() && base_segments != nullptr &&
          !base_segments->empty() && is_normalized_windows_drive_letter(base_segments->front())) {
        path_segments().push_back(base_segments->front());
      }
    }
    state_ = State::kPath;
    --pointer_;
    return true;
  }

  bool file_host_state(char32_t c) {
    if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
      append_utf8(buffer_, c);
      return true;
    }
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // "file://C|/" names a drive, not a host; the buffer carries on into the path state.
      state_ = State::kPath;
    } else if (buffer_.empty()) {
      url_.host_ = Host::empty();
      state_ = State::kPathStart;
    } else {
      std::optional<Host> host = parse_host(buffer_, !url_.is_special());
      if (!host) return false;
      if (*host == Host::domain("localhost")) host = Host::empty();
      url_.host_ = std::move(host);
      buffer_.clear();
      state_ = State::kPathStart;
    }
    return true;
  }

  bool path_start_state(char32_t c) {
    if (url_.is_special()) {
      state_ = State::kPath;
      if (c != '/' && c != '\\') --pointer_;
    } else if (c == '?') {
      url_.query_ = std::string();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment_ = std::string();
      state_ = State::kFragment;
    } else if (c != kEof) {
      state_ = State::kPath;
      if (c != '/') --pointer_;
    }
    return true;
  }

  // Collects one segment in `buffer_`, percent-encoded as it comes, and stores it when a delimiter
  // or the end arrives.
  bool path_state(char32_t c) {
    const bool is_slash = c == '/' || (url_.is_special() && c == '\\');
    if (!(c == kEof || is_slash || c == '?' || c == '#')) {
      append_percent_encoded(buffer_, c, EncodeSet::kPath);
      return true;
    }
    std::vector<std::string>& segments = path_segments();
    // A dot segment that ends the path leaves an empty segment behind, which keeps the trailing
    // slash: "/a/b/.." gives "/a/", but "/a/b/../c" gives "/a/c".
    if (is_double_dot_segment(buffer_)) {
      shorten_path();
      if (!is_slash) segments.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!is_slash) segments.emplace_back();
    } else {
      // Only the first segment of a file URL can be a drive. Storing "C|" as "C:" lets
      // shorten_path() recognise it later.
      if (url_.scheme_ == "file" && segments.empty() && is_windows_drive_letter(buffer_)) {
        buffer_[1] = ':';
      }
      segments.push_back(std::move(buffer_));
    }
    buffer_.clear();
    if (c == '?') {
      url_.query_ = std::string();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment_ = std::string();
      state_ = State::kFragment;
    }
    return true;
  }

  bool opaque_path_state(char32_t c) {
    std::string& path = std::get<std::string>(url_.path_);
    if (c == '?') {
      url_.query_ = std::string();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment_ = std::string();
      state_ = State::kFragment;
    } else if (c == ' ') {
      // A space right before the query or fragment is escaped so that it survives a reparse.
      path += remaining_starts_with(U"?") || remaining_starts_with(U"#") ? "%20" : " ";
    } else if (c != kEof) {
      append_percent_encoded(path, c, EncodeSet::kC0Control);
    }
    return true;
  }

  // Encoding waits until the whole query is in `buffer_`. The states that switch to kQuery set
  // `query_` first, so the dereference is valid, and a bare "?" leaves an empty query rather than
  // none.
  bool query_state(char32_t c) {
    if (c == '#' || c == kEof) {
      append_percent_encoded(*url_.query_, buffer_,
                             url_.is_special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
      buffer_.clear();
      if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
      }
    } else {
      append_utf8(buffer_, c);
    }
    return true;
  }

  // `fragment_` was given a value on the way into this state. Only the end of the input ends a
  // fragment, so a further "#" is part of it.
  bool fragment_state(char32_t c) {
    if (c != kEof) append_percent_encoded(*url_.fragment_, c, EncodeSet::kFragment);
    return true;
  }

  // Parses the buffer as the URL's host and empties the buffer.
  bool parse_host_from_buffer() {
    std::optional<Host> host = parse_host(buffer_, !url_.is_special());
    if (!host) return false;
    url_.host_ = std::move(host);
    buffer_.clear();
    return true;
  }

  // std::get throws when the path is an opaque string, so call this only while the path is a
  // segment list.
  std::vector<std::string>& path_segments() {
    return std::get<std::vector<std::string>>(url_.path_);
  }

  // Drops the last path segment, except a file URL's lone drive letter.
  void shorten_path() {
    std::vector<std::string>& segments = path_segments();
    if (url_.scheme_ == "file" && segments.size() == 1 &&
        is_normalized_windows_drive_letter(segments.front())) {
      return;
    }
    // Going up from the root does nothing: "/../x" gives "/x".
    if (!segments.empty()) segments.pop_back();
  }

  // Signed, so that a `pointer_` of -1 compares as before the end; as an unsigned value it would
  // stop run() early.
  std::ptrdiff_t length() const { return static_cast<std::ptrdiff_t>(input_.size()); }

  char32_t code_point_at(std::ptrdiff_t index) const {
    // Indexes on either side of the input read as kEof, so callers can look ahead without bounds
    // checks.
    return index >= 0 && index < length() ? input_[static_cast<std::size_t>(index)] : kEof;
  }

  // Whether the input after the current code point starts with `prefix`.
  bool remaining_starts_with(std::u32string_view prefix) const {
    const std::ptrdiff_t start = pointer_ + 1;
    // At the end of the input `start` is length() + 1, for which substr() would throw.
    if (start < 0 || start > length()) return false;
    return std::u32string_view(input_).substr(static_cast<std::size_t>(start)).starts_with(prefix);
  }

  // Whether the input from the current code point on starts with a Windows drive letter: a
  // letter, ":" or "|", then the end or one of "/", "\", "?", "#".
  bool rest_starts_with_windows_drive_letter() const {
    const char32_t first = code_point_at(pointer_);
    const char32_t second = code_point_at(pointer_ + 1);
    const char32_t third = code_point_at(pointer_ + 2);
    return is_ascii_alpha(first) && (second == ':' || second == '|') &&
           (third == kEof || third == '/' || third == '\\' || third == '?' || third == '#');
  }

  std::u32string input_;
  const Url* base_;
  Url url_;
  State state_ = State::kSchemeStart;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::ptrdiff_t pointer_ = 0;
};

// `base` may be null; then only input with a scheme of its own can parse.
std::optional<Url> parse(std::string_view input, const Url* base) {
  return UrlParser(preprocess(input), base).run();
}

}  // namespace vorn::url
