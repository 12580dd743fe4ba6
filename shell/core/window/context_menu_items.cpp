/*
 * Builds the menu as a flat list in which separators are ordinary entries; for an editable target
 * the link, image and selection flags have no effect.
 */
#include "core/window/context_menu_items.hpp"

namespace vorn {

std::vector<ContextMenuItem> context_menu_items(const PointerTarget& target, bool developer_tools) {
  using enum ContextMenuItem;
  std::vector<ContextMenuItem> items;
  const auto section = [&items](std::initializer_list<ContextMenuItem> entries) {
    // Only a group that follows another gets a separator, so no menu starts with one.
    if (!items.empty()) items.push_back(kSeparator);
    items.insert(items.end(), entries);
  };
  if (target.editable) {
    items = {kSpellingEntries, kSeparator, kUndo,      kRedo,     kSeparator, kCut, kCopy,
             kPaste,           kDelete,    kSeparator, kSelectAll};
  } else {
    if (target.link) section({kOpenLinkInBrowser, kCopyLinkAddress});
    if (target.image) section({kCopyImage, kCopyImageAddress});
    if (target.selection) section({kCopy});
    if (items.empty()) items = {kReload, kPrint};
  }
  if (developer_tools) section({kInspectElement});
  return items;
}

}  // namespace vorn
