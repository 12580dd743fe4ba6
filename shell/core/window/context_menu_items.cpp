#include "core/window/context_menu_items.hpp"

namespace vorn {

std::vector<ContextMenuItem> context_menu_items(const PointerTarget& target, bool developer_tools) {
  using enum ContextMenuItem;
  std::vector<ContextMenuItem> items;
  const auto section = [&items](std::initializer_list<ContextMenuItem> entries) {
    if (!items.empty()) items.push_back(Separator);
    items.insert(items.end(), entries);
  };
  if (target.editable) {
    items = {SpellingEntries, Separator, Undo,      Redo,     Separator, Cut, Copy,
             Paste,           Delete,    Separator, SelectAll};
  } else {
    if (target.link) section({OpenLinkInBrowser, CopyLinkAddress});
    if (target.image) section({CopyImage, CopyImageAddress});
    if (target.selection) section({Copy});
    if (items.empty()) items = {Reload, Print};
  }
  if (developer_tools) section({InspectElement});
  return items;
}

}  // namespace vorn
