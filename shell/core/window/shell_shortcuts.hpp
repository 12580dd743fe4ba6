#pragma once

#include <optional>

namespace vorn {

// The keys the window looks at before the page sees them.
enum class ShortcutKey { F, G, P, F3, Enter, Escape, Other };

struct KeyPress {
  ShortcutKey key = ShortcutKey::Other;
  bool control = false;
  bool shift = false;
  bool alt = false;
};

enum class ShellAction { ShowFindBar, FindNext, FindPrevious, CloseFindBar, Print };

// What the shell does with a key press, or nullopt when the key goes to the page (or to the
// widget that has the focus). Find and print keys are the shell's wherever the focus is, as in a
// browser; Enter, Shift+Enter and Esc only while the find bar has the focus.
std::optional<ShellAction> shell_shortcut(const KeyPress& press, bool find_bar_focused);

}  // namespace vorn
