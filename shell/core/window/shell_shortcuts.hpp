#pragma once

#include <optional>

namespace vorn {

// The keys the window looks at before the page sees them.
enum class ShortcutKey { kF, kG, kP, kF3, kEnter, kEscape, kOther };

struct KeyPress {
  ShortcutKey key = ShortcutKey::kOther;
  bool control = false;
  bool shift = false;
  bool alt = false;
};

enum class ShellAction { kShowFindBar, kFindNext, kFindPrevious, kCloseFindBar, kPrint };

// What the shell does with a key press, or nullopt when the key goes to the page (or to the
// widget that has the focus). Find and print keys are the shell's wherever the focus is, as in a
// browser; Enter, Shift+Enter and Esc only while the find bar has the focus.
std::optional<ShellAction> shell_shortcut(const KeyPress& press, bool find_bar_focused);

}  // namespace vorn
