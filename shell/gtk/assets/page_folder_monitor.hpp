#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// Watches folders and every folder below them (folders made later included) and calls
// `on_change` once the files have been left alone for a moment after a change, so that an
// editor's save or a build that writes many files gives one call. Links are not followed: what
// they lead to inside a folder is watched there, and what lies outside is never served.
class PageFolderMonitor {
 public:
  PageFolderMonitor(const std::vector<std::filesystem::path>& folders,
                    std::function<void()> on_change);
  ~PageFolderMonitor();
  PageFolderMonitor(const PageFolderMonitor&) = delete;
  PageFolderMonitor& operator=(const PageFolderMonitor&) = delete;

 private:
  static void on_event(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event,
                       gpointer self);
  static gboolean on_quiet(gpointer self);

  void watch_tree(GFile* folder);
  void schedule();

  std::function<void()> on_change_;
  std::map<std::string, GObjectPtr<GFileMonitor>> monitors_;  // by folder path
  guint quiet_source_ = 0;
};

}  // namespace vorn::gtk
