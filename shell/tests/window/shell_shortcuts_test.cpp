#include "core/window/shell_shortcuts.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Key = ShortcutKey;
using Action = ShellAction;

TEST(ShellShortcuts, FindAndPrintKeysAreTheShells) {
  const struct {
    KeyPress press;
    bool find_bar_focused;
    std::optional<Action> action;
  } cases[] = {
      {{Key::F, true}, false, Action::ShowFindBar},
      {{Key::F, true}, true, Action::ShowFindBar},
      {{Key::G, true}, false, Action::FindNext},
      {{Key::G, true, true}, false, Action::FindPrevious},
      {{Key::F3}, false, Action::FindNext},
      {{Key::F3, false, true}, false, Action::FindPrevious},
      {{Key::P, true}, false, Action::Print},
      {{Key::P, true}, true, Action::Print},
      // Enter and Esc only while the find bar has the focus.
      {{Key::Enter}, true, Action::FindNext},
      {{Key::Enter, false, true}, true, Action::FindPrevious},
      {{Key::Escape}, true, Action::CloseFindBar},
      {{Key::Enter}, false, std::nullopt},
      {{Key::Enter, false, true}, false, std::nullopt},
      {{Key::Escape}, false, std::nullopt},
      // Everything else reaches the page.
      {{Key::F}, false, std::nullopt},
      {{Key::F}, true, std::nullopt},  // typing an "f" into the find bar
      {{Key::G}, true, std::nullopt},
      {{Key::P}, false, std::nullopt},
      {{Key::F, true, true}, false, std::nullopt},
      {{Key::P, true, true}, false, std::nullopt},
      {{Key::F, true, false, true}, false, std::nullopt},
      {{Key::F3, true}, false, std::nullopt},
      {{Key::Enter, true}, true, std::nullopt},
      {{Key::Escape, false, true}, true, std::nullopt},
      {{Key::Other, true}, false, std::nullopt},
      {{Key::Other, true}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell_shortcut(c.press, c.find_bar_focused), c.action)
        << static_cast<int>(c.press.key) << " ctrl " << c.press.control << " shift "
        << c.press.shift << " alt " << c.press.alt << " in bar " << c.find_bar_focused;
  }
}

}  // namespace
}  // namespace vorn
