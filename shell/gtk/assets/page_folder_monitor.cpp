#include "gtk/assets/page_folder_monitor.hpp"

namespace vorn::gtk {

namespace {

// Long enough to take in the bursts of one save (write, rename, attribute change), short
// enough to feel immediate.
constexpr guint kQuietMilliseconds = 150;

bool is_folder(GFile* file) {
  return g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) ==
         G_FILE_TYPE_DIRECTORY;
}

}  // namespace

PageFolderMonitor::PageFolderMonitor(const std::vector<std::filesystem::path>& folders,
                                     std::function<void()> on_change)
    : on_change_(std::move(on_change)) {
  for (const std::filesystem::path& folder : folders) {
    GObjectPtr<GFile> file(g_file_new_for_path(folder.c_str()));
    watch_tree(file.get());
  }
}

PageFolderMonitor::~PageFolderMonitor() {
  if (quiet_source_ != 0) g_source_remove(quiet_source_);
  for (auto& [path, monitor] : monitors_) {
    g_signal_handlers_disconnect_by_data(monitor.get(), this);
    g_file_monitor_cancel(monitor.get());
  }
}

void PageFolderMonitor::watch_tree(GFile* folder) {
  if (!is_folder(folder)) return;
  GCharPtr path(g_file_get_path(folder));
  if (path == nullptr) return;
  GObjectPtr<GFileMonitor> monitor(
      g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
  if (!monitor) return;
  g_signal_connect(monitor.get(), "changed", G_CALLBACK(on_event), this);
  auto [slot, inserted] = monitors_.try_emplace(path.get());
  if (!inserted) {
    // A folder deleted and made again: its old monitor watches nothing any more.
    g_signal_handlers_disconnect_by_data(slot->second.get(), this);
    g_file_monitor_cancel(slot->second.get());
  }
  slot->second = std::move(monitor);

  GObjectPtr<GFileEnumerator> children(g_file_enumerate_children(
      folder, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  if (!children) return;
  while (const GObjectPtr<GFileInfo> info{
      g_file_enumerator_next_file(children.get(), nullptr, nullptr)}) {
    if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) {
      GObjectPtr<GFile> child(g_file_get_child(folder, g_file_info_get_name(info.get())));
      watch_tree(child.get());
    }
  }
}

void PageFolderMonitor::on_event(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event,
                                 gpointer data) {
  auto* self = static_cast<PageFolderMonitor*>(data);
  switch (event) {
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
      self->watch_tree(file);
      break;
    case G_FILE_MONITOR_EVENT_RENAMED:
      if (other != nullptr) self->watch_tree(other);
      break;
    case G_FILE_MONITOR_EVENT_CHANGED:
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
    case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
      break;
    default:
      return;  // mount events say nothing about the pages
  }
  self->schedule();
}

void PageFolderMonitor::schedule() {
  if (quiet_source_ != 0) g_source_remove(quiet_source_);
  quiet_source_ = g_timeout_add(kQuietMilliseconds, on_quiet, this);
}

gboolean PageFolderMonitor::on_quiet(gpointer data) {
  auto* self = static_cast<PageFolderMonitor*>(data);
  self->quiet_source_ = 0;
  self->on_change_();
  return G_SOURCE_REMOVE;
}

}  // namespace vorn::gtk
