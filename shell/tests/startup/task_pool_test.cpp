#include "core/startup/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace vorn {
namespace {

// Tasks still queued when the pool is told to drop them never run; the one in hand ends, and the
// pool takes new tasks afterwards.
TEST(TaskPool, DropsQueuedTasksAndFinishesTheOneInHand) {
  std::atomic<int> ran{0};
  std::promise<void> release;
  std::promise<void> in_hand;
  std::promise<void> later_ran;
  {
    TaskPool pool(1);
    pool.submit([&, gate = release.get_future().share()] {
      in_hand.set_value();
      gate.wait();
      ++ran;
    });
    in_hand.get_future().wait();
    for (int i = 0; i < 50; ++i) pool.submit([&] { ran += 100; });
    pool.drop_queued();
    release.set_value();
    pool.submit([&] { later_ran.set_value(); });
    later_ran.get_future().wait();
  }
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace vorn
