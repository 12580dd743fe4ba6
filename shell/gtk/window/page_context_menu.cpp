/*
 * Rebuilds WebKit's context menu each time one is requested: the handler notes what lies under the
 * pointer, takes hold of the stock items, empties the menu and refills it in the order
 * context_menu_items gives. Entries are WebKit's own items, new stock items labelled here, or
 * GAction items that run a callback. Each callback is kept on the heap and deleted by the signal
 * connection or main loop source that uses it. When a test log path is set, the labels and the
 * closing of the menu are also written to that file.
 */
#include "gtk/window/page_context_menu.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

#include "core/window/context_menu_items.hpp"
#include "gtk/navigation/navigation_policy.hpp"

namespace vorn::gtk {

namespace {

// "No guesses found" counts as a spelling entry, so a misspelt word without suggestions keeps
// WebKit's line saying so.
bool is_spelling_entry(WebKitContextMenuAction action) {
  return action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS ||
         action == WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND ||
         action == WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING ||
         action == WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING;
}

// The stock menu's items, each held while the menu is rebuilt.
class StockItems {
 public:
  // Takes a reference of its own on each item, because emptying the menu drops the menu's
  // references. It must therefore be built before webkit_context_menu_remove_all is called.
  explicit StockItems(WebKitContextMenu* menu) {
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
      items_.emplace_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item->data)));
    }
  }

  // WebKit's own item for `action` (which knows whether it can act now), or a new one.
  WebKitContextMenuItem* take(WebKitContextMenuAction action, const char* label) {
    // release() empties the slot an item came from and the null check skips such slots, so the
    // same item is not handed out twice.
    for (auto& item : items_) {
      if (item && webkit_context_menu_item_get_stock_action(item.get()) == action) {
        return item.release();
      }
    }
    // `label` matters only on this path; an item found above keeps the label WebKit gave it.
    return webkit_context_menu_item_new_from_stock_action_with_label(action, label);
  }

  // The spelling checker's entries in WebKit's order, with its separator between suggestions
  // and Ignore / Learn.
  std::vector<WebKitContextMenuItem*> take_spelling() {
    std::vector<WebKitContextMenuItem*> taken;
    // True once the last entry taken was not a suggestion, which limits the separator to the first
    // such entry after suggestions. Two guesses, Ignore and Learn come out as guess, guess,
    // separator, Ignore, Learn; Ignore and Learn alone get no separator, as `taken` is still empty
    // at Ignore.
    bool after_suggestions = false;
    for (auto& item : items_) {
      if (!item) continue;
      const auto action = webkit_context_menu_item_get_stock_action(item.get());
      if (!is_spelling_entry(action)) continue;
      const bool suggestion = action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS ||
                              action == WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND;
      if (!suggestion && !after_suggestions && !taken.empty()) {
        taken.push_back(webkit_context_menu_item_new_separator());
      }
      after_suggestions = !suggestion;
      taken.push_back(item.release());
    }
    return taken;
  }

 private:
  // In WebKit's order. A slot is null once its item was taken; what remains is released with this
  // object, at the end of the handler.
  std::vector<GObjectPtr<WebKitContextMenuItem>> items_;
};

// Builds a menu item around a GAction whose activation calls `run`. The callback is moved to the
// heap because it has to outlive this call, and the closure's destroy notify deletes it when the
// action's handler goes. A disabled action shows its item greyed out.
WebKitContextMenuItem* action_item(const char* name, const char* label, std::function<void()> run,
                                   bool enabled = true) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  g_simple_action_set_enabled(action, enabled ? TRUE : FALSE);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
      }),
      new std::function<void()>(std::move(run)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      static_cast<GConnectFlags>(0));
  // Drops the local reference on return, after the item has been built and holds the action
  // itself.
  const GObjectPtr<GSimpleAction> owned_action(action);
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, nullptr);
}

// A stock action under Vorn's own name for it; these act on what lies under the pointer whatever
// the moment, so WebKit's item has nothing to add.
WebKitContextMenuItem* named(WebKitContextMenuAction action, const char* label) {
  return webkit_context_menu_item_new_from_stock_action_with_label(action, label);
}

// Runs `task` once the menu has closed.
void after_menu(std::function<void()> task) {
  // Returns at once and leaves the task to a later turn of the main loop. A task that blocks, such
  // as one showing a modal dialog, would otherwise run inside the menu item's activate handler.
  auto* pending = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Gives the text as the user reads it: "_Copy" becomes "Copy". An item without an action or label
// gives an empty string, and a separator gives "-".
std::string label_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return "-";
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkAction* action = webkit_context_menu_item_get_action(item);
  const char* label = action != nullptr ? gtk_action_get_label(action) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::string text;
  for (const char* c = label != nullptr ? label : ""; *c != '\0'; ++c) {
    if (*c != '_') text += *c;  // mnemonics
  }
  return text;
}

// Opens and closes the file for each line, so a line is flushed before the next event. A file that
// cannot be opened is skipped silently.
void append_line(const std::string& path, const std::string& line) {
  if (FILE* out = std::fopen(path.c_str(), "a")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

// GTK puts a popup menu in a toplevel window of its own, so a mapped toplevel whose child is a
// GtkMenu means that one is on the screen.
bool popup_menu_showing() {
  bool showing = false;
  const GListPtr windows(gtk_window_list_toplevels());
  for (GList* window = windows.get(); window != nullptr; window = window->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window->data));
    showing = showing || (gtk_widget_get_mapped(GTK_WIDGET(window->data)) && child != nullptr &&
                          GTK_IS_MENU(child));
  }
  return showing;
}

// Writes the menu's labels once the menu is on the screen (and takes the keyboard), so that a
// test that reads the line can go on to press keys in it.
void write_test_log(const std::string& path, WebKitContextMenu* menu) {
  struct Pending {
    std::string path;
    std::string line;
    int tries;
  };
  // The labels are gathered now, while the signal's menu is at hand; the timer needs nothing but
  // this copy.
  auto* pending = new Pending{path, {}, 200};
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    if (!pending->line.empty()) pending->line += '\t';
    pending->line += label_of(WEBKIT_CONTEXT_MENU_ITEM(item->data));
  }
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 25,
      [](gpointer data) -> gboolean {
        auto* state = static_cast<Pending*>(data);
        // Checks every 25 ms for up to 200 ticks, about five seconds. On the 200th tick without a
        // popup `tries` reaches 0 and the line is written anyway, so the timer cannot run on
        // forever.
        if (!popup_menu_showing() && --state->tries > 0) return G_SOURCE_CONTINUE;
        append_line(state->path, state->line);
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
}

// Appends a separator unless the menu is empty or already ends with one.
void append_separator(WebKitContextMenu* menu) {
  WebKitContextMenuItem* last = webkit_context_menu_last(menu);
  if (last != nullptr && !webkit_context_menu_item_is_separator(last)) {
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  }
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer data) {
  const auto& actions = *static_cast<const PageMenuActions*>(data);
  const PointerTarget target{
      .link = webkit_hit_test_result_context_is_link(hit) != FALSE,
      .image = webkit_hit_test_result_context_is_image(hit) != FALSE,
      .selection = webkit_hit_test_result_context_is_selection(hit) != FALSE,
      .editable = webkit_hit_test_result_context_is_editable(hit) != FALSE,
  };
  const char* link = webkit_hit_test_result_get_link_uri(hit);
  // Copied because the callback runs after this handler has returned, when the hit test result may
  // be gone. A null link becomes an empty string.
  const std::string link_uri = link != nullptr ? link : "";

  StockItems stock(menu);
  webkit_context_menu_remove_all(menu);
  const auto add = [menu](WebKitContextMenuItem* item) { webkit_context_menu_append(menu, item); };
  const auto edit = [view](const char* command) {
    // Captures the command as a bare pointer, which is fine for the WEBKIT_EDITING_COMMAND string
    // literals but would dangle for a temporary string.
    return [view, command] { webkit_web_view_execute_editing_command(view, command); };
  };
  for (const ContextMenuItem item : context_menu_items(target, actions.developer_tools)) {
    switch (item) {
      case ContextMenuItem::kSpellingEntries:
        for (WebKitContextMenuItem* entry : stock.take_spelling()) add(entry);
        break;
      case ContextMenuItem::kOpenLinkInBrowser:
        // The callback and the address are captured by value, so the item does not depend on
        // `actions` or this stack frame. opens_in_browser decides whether the item is enabled; it
        // is shown either way.
        add(action_item(
            "open-link-in-browser", "Open Link in Browser",
            [open = actions.open_in_browser, link_uri] { open(link_uri); },
            opens_in_browser(link_uri)));
        break;
      case ContextMenuItem::kCopyLinkAddress:
        add(named(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "Copy Link Address"));
        break;
      case ContextMenuItem::kCopyImage:
        add(named(WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "Copy Image"));
        break;
      case ContextMenuItem::kCopyImageAddress:
        add(named(WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "Copy Image Address"));
        break;
      case ContextMenuItem::kUndo:
        add(action_item("undo", "Undo", edit(WEBKIT_EDITING_COMMAND_UNDO)));
        break;
      case ContextMenuItem::kRedo:
        add(action_item("redo", "Redo", edit(WEBKIT_EDITING_COMMAND_REDO)));
        break;
      case ContextMenuItem::kCut:
        add(stock.take(WEBKIT_CONTEXT_MENU_ACTION_CUT, "Cut"));
        break;
      case ContextMenuItem::kCopy:
        add(stock.take(WEBKIT_CONTEXT_MENU_ACTION_COPY, "Copy"));
        break;
      case ContextMenuItem::kPaste:
        add(stock.take(WEBKIT_CONTEXT_MENU_ACTION_PASTE, "Paste"));
        break;
      case ContextMenuItem::kDelete:
        add(stock.take(WEBKIT_CONTEXT_MENU_ACTION_DELETE, "Delete"));
        break;
      case ContextMenuItem::kSelectAll:
        add(stock.take(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "Select All"));
        break;
      case ContextMenuItem::kReload:
        add(action_item("reload", "Reload", [reload = actions.reload] { after_menu(reload); }));
        break;
      case ContextMenuItem::kPrint:
        add(action_item("print", "Print…", [print = actions.print] { after_menu(print); }));
        break;
      case ContextMenuItem::kInspectElement:
        add(stock.take(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, "Inspect Element"));
        break;
      case ContextMenuItem::kSeparator:
        append_separator(menu);
        break;
    }
  }
  // append_separator prevents leading and doubled separators but cannot know whether anything
  // follows, so one left at the end is removed here.
  WebKitContextMenuItem* last = webkit_context_menu_last(menu);
  if (last != nullptr && webkit_context_menu_item_is_separator(last)) {
    webkit_context_menu_remove(menu, last);
  }
  if (!actions.test_log.empty()) write_test_log(actions.test_log, menu);
  return FALSE;  // WebKit shows the menu as it now stands
}

}  // namespace

void install_page_context_menu(WebKitWebView* view, PageMenuActions actions) {
  // Copied before `actions` is moved from in the next statement.
  const std::string test_log = actions.test_log;
  // The connection owns the moved actions and deletes them when the handler is disconnected or the
  // view is finalized.
  g_signal_connect_data(
      view, "context-menu", G_CALLBACK(on_context_menu), new PageMenuActions(std::move(actions)),
      [](gpointer p, GClosure*) { delete static_cast<PageMenuActions*>(p); },
      static_cast<GConnectFlags>(0));
  if (!test_log.empty()) {
    g_signal_connect_data(
        view, "context-menu-dismissed", G_CALLBACK(+[](WebKitWebView*, gpointer path) {
          append_line(*static_cast<const std::string*>(path), "(closed)");
        }),
        new std::string(test_log),
        [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); },
        static_cast<GConnectFlags>(0));
  }
}

}  // namespace vorn::gtk
