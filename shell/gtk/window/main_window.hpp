#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/backend.hpp"
#include "core/startup/app_context.hpp"
#include "core/window/window_placement.hpp"
#include "gtk/webkit_compat.hpp"
#include "gtk/window/app_menu.hpp"
#include "gtk/window/find_bar.hpp"

namespace vorn::gtk {

// One native window holding the application menu, the find bar and one web view, made from its
// settings. The window takes the find and print keys (core/window/shell_shortcuts.hpp) before the
// page; `print` prints the page.
class MainWindow final : public PlacementWindow {
 public:
  MainWindow(const WindowSettings& settings, const ProductInfo& product, WebKitWebView* view,
             GApplication* app, MenuOptions menu, std::function<void()> print);

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const WindowSettings& settings() const { return settings_; }

  // Shows `text` in a bar above the page until the user closes it, or the caller destroys the
  // bar it is given.
  GtkWidget* show_notice(const char* text);

  std::optional<PhysicalSize> current_monitor_size() override;
  bool set_inner_size(PhysicalSize size) override;
  bool center() override;

 private:
  GdkMonitor* monitor() const;
  int scale() const;
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  FrameSize frame() const;
  static gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer self);
  std::optional<Area> work_area() const;
  // Sets the smallest size the window may take to the configured one, fitted to its monitor.
  std::pair<int, int> fit_minimum();

  const WindowSettings& settings_;
  GtkWindow* window_;
  WebKitWebView* view_;
  GtkWidget* box_;
  std::unique_ptr<FindBar> find_bar_;
  std::function<void()> print_;
  std::optional<std::pair<int, int>> requested_logical_size_;
};

// Sets the default icon of every window that has none of its own (32x32 RGBA).
void set_default_window_icon(std::span<const std::uint8_t, 4096> rgba);

}  // namespace vorn::gtk
