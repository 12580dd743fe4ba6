#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn {

// A fixed set of worker threads running queued tasks in submission order. Destruction lets the
// workers finish the task in hand and drops the tasks not yet started.
class TaskPool {
 public:
  using Task = std::function<void()>;

  explicit TaskPool(std::size_t workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(Task task);
  // Drops the tasks not yet started; a task in hand runs to its end.
  void drop_queued();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace vorn
