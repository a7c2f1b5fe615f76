// Objects that belong to the main loop's thread are released there, whichever thread lets
// go of the last reference.
#include "platform/gtk/main_loop_shared.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace parlowen {
namespace {

struct Released {
  std::atomic<std::thread::id>* on;
  ~Released() { on->store(std::this_thread::get_id()); }
};

// Runs `body` while this thread owns the default main context, as the GTK main loop does.
template <class Body>
void as_main_loop(Body body) {
  GMainContext* context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(context));
  body(context);
  g_main_context_release(context);
}

TEST(MainLoopShared, LastReferenceOnAnotherThreadIsReleasedOnTheLoop) {
  as_main_loop([](GMainContext* context) {
    std::atomic<std::thread::id> released_on{};
    auto shared = main_loop_shared(new Released{&released_on});
    std::thread worker([moved = std::move(shared)]() mutable { moved.reset(); });
    worker.join();
    // Dropped on the worker: nothing is released until the loop runs.
    EXPECT_EQ(released_on.load(), std::thread::id{});
    while (released_on.load() == std::thread::id{}) g_main_context_iteration(context, TRUE);
    EXPECT_EQ(released_on.load(), std::this_thread::get_id());
  });
}

TEST(MainLoopShared, LastReferenceOnTheLoopThreadIsReleasedAtOnce) {
  as_main_loop([](GMainContext*) {
    std::atomic<std::thread::id> released_on{};
    auto shared = main_loop_shared(new Released{&released_on});
    auto copy = shared;
    std::thread worker([moved = std::move(copy)]() mutable { moved.reset(); });
    worker.join();
    EXPECT_EQ(released_on.load(), std::thread::id{});
    shared.reset();
    EXPECT_EQ(released_on.load(), std::this_thread::get_id());
  });
}

}  // namespace
}  // namespace parlowen
