/*
 * Maps a key press to a shell action, one case per key; a combination that no case claims breaks
 * out to the final nullopt.
 */
#include "core/window/shell_shortcuts.hpp"

namespace vorn {

std::optional<ShellAction> shell_shortcut(const KeyPress& press, bool find_bar_focused) {
  // Ruling out Alt here spares the cases below from testing it.
  if (press.alt) return std::nullopt;
  const bool plain = !press.control && !press.shift;
  switch (press.key) {
    case ShortcutKey::kF:
      if (press.control && !press.shift) return ShellAction::kShowFindBar;
      break;
    case ShortcutKey::kP:
      if (press.control && !press.shift) return ShellAction::kPrint;
      break;
    case ShortcutKey::kG:
      // Shift reverses the direction here, whereas with F or P it leaves the press unclaimed.
      if (press.control) return press.shift ? ShellAction::kFindPrevious : ShellAction::kFindNext;
      break;
    case ShortcutKey::kF3:
      if (!press.control) return press.shift ? ShellAction::kFindPrevious : ShellAction::kFindNext;
      break;
    case ShortcutKey::kEnter:
      if (find_bar_focused && !press.control) {
        return press.shift ? ShellAction::kFindPrevious : ShellAction::kFindNext;
      }
      break;
    case ShortcutKey::kEscape:
      if (find_bar_focused && plain) return ShellAction::kCloseFindBar;
      break;
    case ShortcutKey::kOther:
      break;
  }
  return std::nullopt;
}

}  // namespace vorn
