/*
 * Builds the top-level window from its settings, stacks the menu, find bar, notices and web view
 * in it, and keeps its size and place within the monitor's work area. Key presses come to
 * on_key_press() before the page gets them and may turn into actions on the find bar or printing.
 * Sizing runs in two rounds: set_inner_size() records the wanted size in requested_logical_size_,
 * and on_mapped() corrects it once, when the window manager's frame can be measured. PhysicalSize
 * values are device pixels and GTK's own sizes are logical, with the monitor's scale factor
 * between them.
 */
#include "gtk/window/main_window.hpp"

#include <algorithm>
#include <cmath>

#include "core/window/shell_shortcuts.hpp"
#include "gtk/faults/unresponsive_notice.hpp"

namespace vorn::gtk {

namespace {

KeyPress key_press_of(const GdkEventKey* event) {
  KeyPress press;
  // Lower-cased, so that a letter matches with Shift or Caps Lock too; Shift is reported on its
  // own below. A key not listed leaves press.key at its default.
  switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_KEY_f:
      press.key = ShortcutKey::kF;
      break;
    case GDK_KEY_g:
      press.key = ShortcutKey::kG;
      break;
    case GDK_KEY_p:
      press.key = ShortcutKey::kP;
      break;
    case GDK_KEY_F3:
      press.key = ShortcutKey::kF3;
      break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      press.key = ShortcutKey::kEnter;
      break;
    case GDK_KEY_Escape:
      press.key = ShortcutKey::kEscape;
      break;
    default:
      break;
  }
  press.control = (event->state & GDK_CONTROL_MASK) != 0;
  press.shift = (event->state & GDK_SHIFT_MASK) != 0;
  press.alt = (event->state & GDK_MOD1_MASK) != 0;
  return press;
}

}  // namespace

MainWindow::MainWindow(const WindowSettings& settings, const ProductInfo& product,
                       WebKitWebView* view, GApplication* app, MenuOptions menu,
                       std::function<void()> print)
    : settings_(settings),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      view_(view),
      box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      find_bar_(std::make_unique<FindBar>(view)),
      print_(std::move(print)) {
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_role(window_, settings.label.c_str());
  gtk_widget_set_name(GTK_WIDGET(window_), settings.label.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(settings.inner_size.width),
                              static_cast<int>(settings.inner_size.height));
  if (settings.min_inner_size || settings.max_inner_size) {
    // Only the limits flagged in `hints` count, so a missing minimum or maximum stays unset rather
    // than becoming zero.
    GdkGeometry geometry{};
    int hints = 0;
    if (settings.min_inner_size) {
      geometry.min_width = static_cast<int>(settings.min_inner_size->width);
      geometry.min_height = static_cast<int>(settings.min_inner_size->height);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (settings.max_inner_size) {
      geometry.max_width = static_cast<int>(settings.max_inner_size->width);
      geometry.max_height = static_cast<int>(settings.max_inner_size->height);
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  gtk_window_set_resizable(window_, settings.resizable);
  gtk_window_set_deletable(window_, settings.closable);
  gtk_window_set_decorated(window_, settings.decorations);
  gtk_window_set_keep_above(window_, settings.always_on_top);
  gtk_window_set_keep_below(window_, settings.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window_, settings.skip_taskbar);
  gtk_window_set_accept_focus(window_, settings.focusable);
  gtk_window_set_focus_on_map(window_, settings.focused);
  if (settings.visible_on_all_workspaces) gtk_window_stick(window_);
  if (settings.centered_on_creation) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  GtkWidget* box = box_;
  gtk_box_pack_start(GTK_BOX(box), build_app_menu(window_, view_, product, app, std::move(menu)),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), find_bar_->widget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), make_unresponsive_notice(view_), FALSE, FALSE, 0);
  // Only the page expands, so the rows above keep their natural height and the page gives up the
  // room when one of them appears.
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  // Before the menu's accelerators and before the focused widget, so before the page.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);

  // Connected before the window is shown, so that the first map is not missed.
  g_signal_connect(window_, "map-event", G_CALLBACK(on_mapped), this);
  if (settings.maximized) gtk_window_maximize(window_);
  if (settings.fullscreen) gtk_window_fullscreen(window_);
  if (settings.visible) gtk_widget_show_all(GTK_WIDGET(window_));
  if (settings.focused) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

gboolean MainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  const auto action = shell_shortcut(key_press_of(event), self->find_bar_->has_focus());
  if (!action) return FALSE;
  switch (*action) {
    case ShellAction::kShowFindBar:
      self->find_bar_->open();
      break;
    case ShellAction::kFindNext:
      self->find_bar_->next();
      break;
    case ShellAction::kFindPrevious:
      self->find_bar_->previous();
      break;
    case ShellAction::kCloseFindBar:
      self->find_bar_->close();
      break;
    case ShellAction::kPrint:
      if (self->print_) self->print_();
      break;
  }
  // TRUE stops the event here, so neither the accelerators nor the page sees a shortcut that was
  // recognised, print without a callback included.
  return TRUE;
}

GtkWidget* MainWindow::show_notice(const char* text) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // Any response, the close button's included, destroys the bar, so the returned pointer is good
  // only until then.
  g_signal_connect(bar, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  // Below the menu, above the page.
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  // Position 0 is the menu, so a new notice goes above the find bar and older notices.
  gtk_box_reorder_child(GTK_BOX(box_), bar, 1);
  gtk_widget_show_all(bar);
  return bar;
}

GdkMonitor* MainWindow::monitor() const {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (display == nullptr) return nullptr;
  if (window != nullptr) return gdk_display_get_monitor_at_window(display, window);
  // Before the window is realized it is on no monitor yet, so the primary one stands in. That can
  // be null too, and the callers check for it.
  return gdk_display_get_primary_monitor(display);
}

int MainWindow::scale() const {
  GdkMonitor* current = monitor();
  // At least 1, because set_inner_size() divides by it.
  return std::max(1, current != nullptr ? gdk_monitor_get_scale_factor(current) : 1);
}

std::optional<PhysicalSize> MainWindow::current_monitor_size() {
  GdkMonitor* current = monitor();
  if (current == nullptr) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_geometry(current, &area);
  const int factor = std::max(1, gdk_monitor_get_scale_factor(current));
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  // A monitor of 1920 by 1080 logical pixels at factor 2 gives 3840 by 2160.
  return PhysicalSize{static_cast<std::uint32_t>(area.width) * static_cast<std::uint32_t>(factor),
                      static_cast<std::uint32_t>(area.height) * static_cast<std::uint32_t>(factor)};
}

// What the window manager's frame adds around the content; nothing before the window is framed,
// or without a window manager.
FrameSize MainWindow::frame() const {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (window == nullptr) return {};
  GdkRectangle outer;
  gdk_window_get_frame_extents(window, &outer);
  const int width = gdk_window_get_width(window);
  const int height = gdk_window_get_height(window);
  // An outer size no larger than the content means no frame. With 1290 by 840 outside and 1280 by
  // 800 inside, the result is 10 by 40.
  if (outer.width <= width && outer.height <= height) return {};
  return {outer.width - width, outer.height - height};
}

// Once the window manager has framed the window, a window placed for a work area that cannot hold
// it with its frame is fitted again, now that the frame's size is known.
gboolean MainWindow::on_mapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Once: later maps (after minimising, say) keep whatever size the user gave the window.
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_mapped), data);
  if (!self->requested_logical_size_) return FALSE;
  const auto area = self->work_area();
  const FrameSize framed = self->frame();
  if (!area || (framed.width == 0 && framed.height == 0)) return FALSE;
  // References into the stored size, so the corrected values are also what center() uses below.
  auto& [width, height] = *self->requested_logical_size_;
  if (width + framed.width <= area->width && height + framed.height <= area->height) return FALSE;
  // Comes before the resize, as it can lower the window's minimum hint; GTK would otherwise hold
  // the window at the old one.
  const auto minimum = self->fit_minimum();
  // In a work area 1284 wide with a frame 10 wide, a width of 1280 becomes 1274. The minimum wins
  // where it is larger.
  width = std::max(minimum.first, std::min(width, area->width - framed.width));
  height = std::max(minimum.second, std::min(height, area->height - framed.height));
  gtk_window_resize(self->window_, width, height);
  (void)self->center();
  return FALSE;
}

std::optional<Area> MainWindow::work_area() const {
  GdkMonitor* current = monitor();
  if (current == nullptr) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(current, &area);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return Area{area.x, area.y, area.width, area.height};
}

// Gives the smallest content size to allow and sets it as the window's hint too, so that GTK and
// the callers work from the same numbers. The result is {1, 1} when no minimum is configured or
// the work area is unknown; the hints then stay as they are.
std::pair<int, int> MainWindow::fit_minimum() {
  const auto configured = settings_.min_inner_size;
  const auto area = work_area();
  if (!configured || !area) return {1, 1};
  const auto minimum = fitted_minimum(
      {static_cast<int>(configured->width), static_cast<int>(configured->height)}, *area, frame());
  GdkGeometry geometry{};
  int hints = GDK_HINT_MIN_SIZE;
  geometry.min_width = minimum.first;
  geometry.min_height = minimum.second;
  // Setting hints replaces the earlier set, so the maximum has to be given again or it would be
  // lost.
  if (settings_.max_inner_size) {
    geometry.max_width = static_cast<int>(settings_.max_inner_size->width);
    geometry.max_height = static_cast<int>(settings_.max_inner_size->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  return minimum;
}

bool MainWindow::set_inner_size(PhysicalSize size) {
  // GTK 3 sizes are logical pixels.
  const int factor = scale();
  // At factor 2, 2560 by 1600 becomes 1280 by 800. The division rounds down, so a side of 1
  // becomes 0 and the size is refused.
  int width = static_cast<int>(size.width / static_cast<std::uint32_t>(factor));
  int height = static_cast<int>(size.height / static_cast<std::uint32_t>(factor));
  if (width <= 0 || height <= 0) return false;
  // Below the minimum the window keeps the minimum, which shrinks where the monitor cannot hold
  // it with the frame; centring uses the size it will really have.
  const auto minimum = fit_minimum();
  width = std::max(width, minimum.first);
  height = std::max(height, minimum.second);
  gtk_window_resize(window_, width, height);
  requested_logical_size_ = std::make_pair(width, height);
  return true;
}

bool MainWindow::center() {
  const auto area = work_area();
  if (!area) return false;
  std::pair<int, int> content;
  // gtk_window_resize() takes effect later, so gtk_window_get_size() could still give the old
  // size; the requested one is preferred.
  if (requested_logical_size_) {
    content = *requested_logical_size_;
  } else {
    gtk_window_get_size(window_, &content.first, &content.second);
  }
  // The frame's corner goes where it is asked to, so that the title bar is inside the work area.
  gtk_window_set_gravity(window_, GDK_GRAVITY_NORTH_WEST);
  const auto [x, y] = centred_position(content, *area, frame());
  gtk_window_move(window_, x, y);
  return true;
}

// The pixels are 32 by 32 at 4 bytes each, which is the 4096 of the span. g_bytes_new_static()
// does not copy them, so they must stay in place for as long as the icon is in use.
void set_default_window_icon(std::span<const std::uint8_t, 4096> rgba) {
  const GBytesPtr bytes(g_bytes_new_static(rgba.data(), rgba.size()));
  const GObjectPtr<GdkPixbuf> icon(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
  gtk_window_set_default_icon(icon.get());
}

}  // namespace vorn::gtk
