#pragma once

#include <vector>

namespace vorn {

// What lies under the pointer where the page's context menu was asked for.
struct PointerTarget {
  bool link = false;
  bool image = false;
  bool selection = false;
  bool editable = false;
};

// The entries of Vorn's context menu. `kSpellingEntries` stands for what the page's spell
// checker offers for the word under the pointer (suggestions, Ignore, Learn), when it offers any;
// a separator next to nothing is not shown.
enum class ContextMenuItem {
  kSpellingEntries,
  kOpenLinkInBrowser,
  kCopyLinkAddress,
  kCopyImage,
  kCopyImageAddress,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kDelete,
  kSelectAll,
  kReload,
  kPrint,
  kInspectElement,
  kSeparator,
};

// The context menu for `target`: an allow-list, so that nothing of a browser's stock menu (new
// windows, downloads, history) appears. An editable field gets the editing entries; otherwise the
// link, image and selection entries add up, and a plain spot of the page gets Reload and Print.
// Inspect Element is added at the end in builds with developer tools.
std::vector<ContextMenuItem> context_menu_items(const PointerTarget& target, bool developer_tools);

}  // namespace vorn
