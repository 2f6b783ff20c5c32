/*
 * Tests MainThreadDispatcher. Tasks posted or sent from other threads run in order on the thread
 * that runs, or is bound to, the dispatcher. Send blocks until its task has run and returns false
 * if the task is refused or dropped. Quit makes Run return its code, and after Quit both Post and
 * Send are refused. A wake hook lets an outside loop drain tasks with RunPending.
 */
#include "receiver/core/main_thread_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(MainThreadDispatcher, TasksRunOnTheMainThreadInOrderAndSendWaits) {
  MainThreadDispatcher dispatcher;
  std::vector<int> order;
  std::thread::id main_id = std::this_thread::get_id(), ran_on;
  std::thread worker([&] {
    dispatcher.Post([&] { order.push_back(1); });
    EXPECT_TRUE(dispatcher.Send([&] {
      order.push_back(2);
      ran_on = std::this_thread::get_id();
    }));
    // Send returned: the task has run.
    order.push_back(3);
    dispatcher.Quit(7);
  });
  // Run processes the worker's tasks on this thread and returns the code passed to Quit, here 7.
  EXPECT_EQ(dispatcher.Run(), 7);
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ran_on, main_id);
}

TEST(MainThreadDispatcher, AfterQuitPostAndSendAreRefused) {
  MainThreadDispatcher dispatcher;
  // Quit before Run makes Run return 0 at once. Both Post and Send, even from another thread, then
  // return false.
  dispatcher.Quit();
  EXPECT_EQ(dispatcher.Run(), 0);
  bool ran = false;
  EXPECT_FALSE(dispatcher.Post([&] { ran = true; }));
  auto sent = std::async(std::launch::async, [&] { return dispatcher.Send([&] { ran = true; }); });
  EXPECT_FALSE(sent.get());
  EXPECT_FALSE(ran);
}

TEST(MainThreadDispatcher, SendFromTheMainThreadRunsAtOnce) {
  MainThreadDispatcher dispatcher;
  dispatcher.BindToCurrentThread();
  bool ran = false;
  // On the bound thread, Send runs the task inline instead of waiting for a loop.
  EXPECT_TRUE(dispatcher.Send([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(MainThreadDispatcher, TaskSentOnTheMainThreadMayPostAndSend) {
  MainThreadDispatcher dispatcher;
  dispatcher.BindToCurrentThread();
  bool posted_ran = false, nested_ran = false;
  EXPECT_TRUE(dispatcher.Send([&] {
    EXPECT_TRUE(dispatcher.Post([&] { posted_ran = true; }));
    EXPECT_TRUE(dispatcher.Send([&] { nested_ran = true; }));
  }));
  EXPECT_TRUE(nested_ran);
  // A post made inside a sent task waits for RunPending; the nested Send ran at once.
  dispatcher.RunPending();
  EXPECT_TRUE(posted_ran);
}

// A loop of its own (the main window's) is woken after every post and after
// the quit, and a sender whose task is dropped at the end returns.
TEST(MainThreadDispatcher, WakeHookIsCalledForPostsAndQuitAndDroppedSendsReturn) {
  MainThreadDispatcher dispatcher;
  dispatcher.BindToCurrentThread();
  std::atomic<int> wakes{0};
  dispatcher.SetWakeHook([&] { ++wakes; });
  int ran = 0;
  dispatcher.Post([&] { ++ran; });
  dispatcher.Post([&] { ++ran; });
  // Each accepted post wakes the hook once. A Send from another thread is the third wake, and Quit
  // is the fourth.
  EXPECT_EQ(wakes, 2);
  dispatcher.RunPending();
  EXPECT_EQ(ran, 2);

  auto sent = std::async(std::launch::async, [&] { return dispatcher.Send([&] { ++ran; }); });
  while (wakes < 3) std::this_thread::yield();
  dispatcher.Quit(5);
  EXPECT_EQ(wakes, 4);
  EXPECT_EQ(dispatcher.QuitCode(), 5);
  // Dropping the queued task releases the waiting sender, which returns false without the task
  // running.
  dispatcher.DropPending();
  EXPECT_FALSE(sent.get());
  EXPECT_EQ(ran, 2);
  dispatcher.SetWakeHook(nullptr);
  EXPECT_FALSE(dispatcher.Post([&] { ++ran; }));
  EXPECT_EQ(wakes, 4);
}

}  // namespace
