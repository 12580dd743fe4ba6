#include "core/window/context_menu_items.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using enum ContextMenuItem;

TEST(ContextMenuItems, AllowListByWhatIsUnderThePointer) {
  const struct {
    const char* name;
    PointerTarget target;
    std::vector<ContextMenuItem> items;
  } cases[] = {
      {"page", {}, {Reload, Print}},
      {"link", {.link = true}, {OpenLinkInBrowser, CopyLinkAddress}},
      {"image", {.image = true}, {CopyImage, CopyImageAddress}},
      {"selection", {.selection = true}, {Copy}},
      {"image in a link",
       {.link = true, .image = true},
       {OpenLinkInBrowser, CopyLinkAddress, Separator, CopyImage, CopyImageAddress}},
      {"selected link",
       {.link = true, .selection = true},
       {OpenLinkInBrowser, CopyLinkAddress, Separator, Copy}},
      {"editable",
       {.editable = true},
       {SpellingEntries, Separator, Undo, Redo, Separator, Cut, Copy, Paste, Delete, Separator,
        SelectAll}},
      {"selection in an editable field",
       {.selection = true, .editable = true},
       {SpellingEntries, Separator, Undo, Redo, Separator, Cut, Copy, Paste, Delete, Separator,
        SelectAll}},
      {"editable link",  // a contenteditable holding a link: the field's entries win
       {.link = true, .editable = true},
       {SpellingEntries, Separator, Undo, Redo, Separator, Cut, Copy, Paste, Delete, Separator,
        SelectAll}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(context_menu_items(c.target, false), c.items) << c.name;
  }
}

TEST(ContextMenuItems, InspectElementOnlyWithDeveloperTools) {
  const std::vector<ContextMenuItem> page{Reload, Print, Separator, InspectElement};
  EXPECT_EQ(context_menu_items({}, true), page);
  const std::vector<ContextMenuItem> link{OpenLinkInBrowser, CopyLinkAddress, Separator,
                                          InspectElement};
  EXPECT_EQ(context_menu_items({.link = true}, true), link);
}

}  // namespace
}  // namespace vorn
