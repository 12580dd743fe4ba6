/*
 * Checks which key presses the shell takes for itself and which it leaves to the page, where
 * std::nullopt means the press is not taken. The outcome depends on the key, its exact modifiers
 * and whether the find bar has the focus, and each row feeds all of these to shell_shortcut.
 */
#include "core/window/shell_shortcuts.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Key = ShortcutKey;
using Action = ShellAction;

TEST(ShellShortcuts, FindAndPrintKeysAreTheShells) {
  const struct {
    // Modifiers follow the key as control, shift, alt, and those left out are false: {Key::kG,
    // true, true} is Ctrl+Shift+G.
    KeyPress press;
    bool find_bar_focused;
    // An extra modifier is a different press: Ctrl+F opens the bar, but Ctrl+Shift+F and
    // Ctrl+Alt+F yield nullopt.
    std::optional<Action> action;
  } cases[] = {
      {{Key::kF, true}, false, Action::kShowFindBar},
      {{Key::kF, true}, true, Action::kShowFindBar},
      {{Key::kG, true}, false, Action::kFindNext},
      {{Key::kG, true, true}, false, Action::kFindPrevious},
      {{Key::kF3}, false, Action::kFindNext},
      {{Key::kF3, false, true}, false, Action::kFindPrevious},
      {{Key::kP, true}, false, Action::kPrint},
      {{Key::kP, true}, true, Action::kPrint},
      // Enter and Esc only while the find bar has the focus.
      {{Key::kEnter}, true, Action::kFindNext},
      {{Key::kEnter, false, true}, true, Action::kFindPrevious},
      {{Key::kEscape}, true, Action::kCloseFindBar},
      {{Key::kEnter}, false, std::nullopt},
      {{Key::kEnter, false, true}, false, std::nullopt},
      {{Key::kEscape}, false, std::nullopt},
      // Everything else reaches the page.
      {{Key::kF}, false, std::nullopt},
      {{Key::kF}, true, std::nullopt},  // typing an "f" into the find bar
      {{Key::kG}, true, std::nullopt},
      {{Key::kP}, false, std::nullopt},
      {{Key::kF, true, true}, false, std::nullopt},
      {{Key::kP, true, true}, false, std::nullopt},
      {{Key::kF, true, false, true}, false, std::nullopt},
      {{Key::kF3, true}, false, std::nullopt},
      {{Key::kEnter, true}, true, std::nullopt},
      {{Key::kEscape, false, true}, true, std::nullopt},
      {{Key::kOther, true}, false, std::nullopt},
      {{Key::kOther, true}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    // The message spells out the whole press, as the rows have no names.
    EXPECT_EQ(shell_shortcut(c.press, c.find_bar_focused), c.action)
        << static_cast<int>(c.press.key) << " ctrl " << c.press.control << " shift "
        << c.press.shift << " alt " << c.press.alt << " in bar " << c.find_bar_focused;
  }
}

}  // namespace
}  // namespace vorn
