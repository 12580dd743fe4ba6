#include "gtk/faults/web_process_memory_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <string_view>

#include "core/faults/memory_watch.hpp"
#include "gtk/glib_handles.hpp"

namespace vorn::gtk {

namespace {

struct Watch {
  std::uint64_t limit_bytes;
  std::uint64_t page_size;
  WebKitWebPage* page = nullptr;  // the latest page of the process, held weakly
};

// The process's resident pages that no file backs; nothing when /proc cannot be read.
std::optional<std::uint64_t> own_resident_anonymous_pages() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[256];
  const ssize_t length = read(fd, text, sizeof text);
  close(fd);
  if (length <= 0) return std::nullopt;
  return resident_anonymous_pages(std::string_view(text, static_cast<std::size_t>(length)));
}

gboolean look(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const auto pages = own_resident_anonymous_pages();
  if (!pages || !past_memory_ceiling(*pages, watch->page_size, watch->limit_bytes)) {
    return G_SOURCE_CONTINUE;
  }
  if (watch->page == nullptr) return G_SOURCE_CONTINUE;  // no page yet to speak through
  const std::string name(kMemoryCeilingMessage);
  const GObjectPtr<WebKitUserMessage> message(
      WEBKIT_USER_MESSAGE(g_object_ref_sink(webkit_user_message_new(name.c_str(), nullptr))));
  webkit_web_page_send_message_to_view(watch->page, message.get(), nullptr, nullptr, nullptr);
  // Told once; WebKit's own measurement ends the process still if the view does not.
  return G_SOURCE_REMOVE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->page != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(watch->page), reinterpret_cast<gpointer*>(&watch->page));
  }
  watch->page = page;
  g_object_add_weak_pointer(G_OBJECT(watch->page), reinterpret_cast<gpointer*>(&watch->page));
}

}  // namespace

void start_web_process_memory_watch(WebKitWebExtension* extension, std::uint64_t limit_bytes,
                                    double interval_seconds) {
  const long page_size = sysconf(_SC_PAGESIZE);
  if (limit_bytes == 0 || page_size <= 0 || !(interval_seconds > 0)) return;
  // Lives as long as the web process.
  auto* watch = new Watch{limit_bytes, static_cast<std::uint64_t>(page_size)};
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), watch);
  const double whole = std::floor(interval_seconds);
  if (whole == interval_seconds && whole <= G_MAXUINT) {
    // Whole seconds let GLib wake the process once for this and its other such timers.
    g_timeout_add_seconds(static_cast<guint>(whole), look, watch);
  } else {
    g_timeout_add(static_cast<guint>(std::lround(interval_seconds * 1000)), look, watch);
  }
}

}  // namespace vorn::gtk
