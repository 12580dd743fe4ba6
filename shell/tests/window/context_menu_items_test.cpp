/*
 * Pins the exact entries a context menu offers, and their order, for what lies under the pointer.
 * Both tests pass a target and a developer-tools flag to context_menu_items and compare the whole
 * returned vector, so an extra, dropped or moved entry fails. The first test keeps the flag off;
 * the second turns it on.
 */
#include "core/window/context_menu_items.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using enum ContextMenuItem;

TEST(ContextMenuItems, AllowListByWhatIsUnderThePointer) {
  const struct {
    const char* name;
    // Members left out of the braces keep their defaults, so {} is a pointer over nothing special.
    PointerTarget target;
    // A separator stands only between groups: a link alone has none, while an image in a link gets
    // one between the link entries and the image entries.
    std::vector<ContextMenuItem> items;
  } cases[] = {
      {"page", {}, {kReload, kPrint}},
      {"link", {.link = true}, {kOpenLinkInBrowser, kCopyLinkAddress}},
      {"image", {.image = true}, {kCopyImage, kCopyImageAddress}},
      {"selection", {.selection = true}, {kCopy}},
      {"image in a link",
       {.link = true, .image = true},
       {kOpenLinkInBrowser, kCopyLinkAddress, kSeparator, kCopyImage, kCopyImageAddress}},
      {"selected link",
       {.link = true, .selection = true},
       {kOpenLinkInBrowser, kCopyLinkAddress, kSeparator, kCopy}},
      {"editable",
       {.editable = true},
       {kSpellingEntries, kSeparator, kUndo, kRedo, kSeparator, kCut, kCopy, kPaste, kDelete,
        kSeparator, kSelectAll}},
      {"selection in an editable field",
       {.selection = true, .editable = true},
       {kSpellingEntries, kSeparator, kUndo, kRedo, kSeparator, kCut, kCopy, kPaste, kDelete,
        kSeparator, kSelectAll}},
      {"editable link",  // a contenteditable holding a link: the field's entries win
       {.link = true, .editable = true},
       {kSpellingEntries, kSeparator, kUndo, kRedo, kSeparator, kCut, kCopy, kPaste, kDelete,
        kSeparator, kSelectAll}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(context_menu_items(c.target, false), c.items) << c.name;
  }
}

TEST(ContextMenuItems, InspectElementOnlyWithDeveloperTools) {
  // The separator belongs to the inspect entry: the page list without the flag is just reload and
  // print.
  const std::vector<ContextMenuItem> page{kReload, kPrint, kSeparator, kInspectElement};
  EXPECT_EQ(context_menu_items({}, true), page);
  const std::vector<ContextMenuItem> link{kOpenLinkInBrowser, kCopyLinkAddress, kSeparator,
                                          kInspectElement};
  EXPECT_EQ(context_menu_items({.link = true}, true), link);
}

}  // namespace
}  // namespace vorn
