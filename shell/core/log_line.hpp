#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vorn {

// The few lines Vorn writes to standard error are put together from fixed text and values of the
// kinds below only, so that no link, event payload, token, code or session can reach a log: a
// `const char*` or `std::string` of unknown origin does not compile as a piece of a line.

// A path of this computer: a file, a folder or a socket.
struct LogPath {
  explicit LogPath(std::string_view text) : value(text) {}
  explicit LogPath(const char* text) : value(text != nullptr ? text : "") {}
  std::string_view value;
};

// Why a call of the system, of a library or of Vorn's own start-up failed, as its error says.
struct LogReason {
  explicit LogReason(std::string_view text) : value(text) {}
  explicit LogReason(const char* text) : value(text != nullptr ? text : "") {}
  std::string_view value;
};

namespace log_pieces {
template <std::size_t N>
void append(std::string& line, const char (&text)[N]) {
  line.append(text, N - 1);
}
inline void append(std::string& line, LogPath path) { line.append(path.value); }
inline void append(std::string& line, LogReason reason) { line.append(reason.value); }
}  // namespace log_pieces

// Writes one line to standard error, made of `pieces` in order: string literals and the kinds
// above.
template <typename... Pieces>
void log_line(const Pieces&... pieces) {
  std::string line;
  (log_pieces::append(line, pieces), ...);
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

}  // namespace vorn
