#include "core/window/shell_shortcuts.hpp"

namespace vorn {

std::optional<ShellAction> shell_shortcut(const KeyPress& press, bool find_bar_focused) {
  if (press.alt) return std::nullopt;
  const bool plain = !press.control && !press.shift;
  switch (press.key) {
    case ShortcutKey::F:
      if (press.control && !press.shift) return ShellAction::ShowFindBar;
      break;
    case ShortcutKey::P:
      if (press.control && !press.shift) return ShellAction::Print;
      break;
    case ShortcutKey::G:
      if (press.control) return press.shift ? ShellAction::FindPrevious : ShellAction::FindNext;
      break;
    case ShortcutKey::F3:
      if (!press.control) return press.shift ? ShellAction::FindPrevious : ShellAction::FindNext;
      break;
    case ShortcutKey::Enter:
      if (find_bar_focused && !press.control) {
        return press.shift ? ShellAction::FindPrevious : ShellAction::FindNext;
      }
      break;
    case ShortcutKey::Escape:
      if (find_bar_focused && plain) return ShellAction::CloseFindBar;
      break;
    case ShortcutKey::Other:
      break;
  }
  return std::nullopt;
}

}  // namespace vorn
