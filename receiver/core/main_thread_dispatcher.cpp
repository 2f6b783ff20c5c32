#include "main_thread_dispatcher.h"

#include <future>

MainThreadDispatcher& MainThreadDispatcher::Instance() {
  static MainThreadDispatcher dispatcher;
  return dispatcher;
}

void MainThreadDispatcher::BindToCurrentThread() {
  std::lock_guard lock(lock_);
  main_thread_ = std::this_thread::get_id();
}

void MainThreadDispatcher::SetWakeHook(std::function<void()> wake) {
  std::lock_guard lock(lock_);
  wake_hook_ = std::move(wake);
}

bool MainThreadDispatcher::Post(Task task) {
  std::function<void()> wake_hook;
  {
    std::lock_guard lock(lock_);
    if (quit_) return false;
    tasks_.push_back(std::move(task));
    wake_hook = wake_hook_;
  }
  wake_.notify_one();
  if (wake_hook) wake_hook();
  return true;
}

bool MainThreadDispatcher::Send(Task task) {
  bool on_main_thread = false;
  {
    std::lock_guard lock(lock_);
    if (quit_) return false;
    on_main_thread = main_thread_ == std::this_thread::get_id();
  }
  if (on_main_thread) {
    // Waiting for ourselves would never end; the task runs at once, without
    // the lock, so that it may post or send in turn.
    task();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  // Only the queued task holds the promise: dropped unrun, it breaks it.
  if (!Post([task = std::move(task), done = std::move(done)] {
        task();
        done->set_value();
      }))
    return false;
  // A quit before the task ran drops it: the promise is destroyed unset.
  try {
    future.get();
  } catch (const std::future_error&) {
    return false;
  }
  return true;
}

bool MainThreadDispatcher::RunOne(std::unique_lock<std::mutex>& lock) {
  if (tasks_.empty()) return false;
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  lock.unlock();
  task();
  lock.lock();
  return true;
}

int MainThreadDispatcher::Run() {
  BindToCurrentThread();
  std::unique_lock lock(lock_);
  while (!quit_) {
    wake_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
    if (!quit_) RunOne(lock);
  }
  const int code = quit_code_;
  lock.unlock();
  DropPending();
  return code;
}

void MainThreadDispatcher::RunPending() {
  std::unique_lock lock(lock_);
  size_t count = tasks_.size();
  while (count-- > 0 && !quit_ && RunOne(lock)) {
  }
}

void MainThreadDispatcher::Quit(int code) {
  std::function<void()> wake_hook;
  {
    std::lock_guard lock(lock_);
    if (quit_) return;
    quit_ = true;
    quit_code_ = code;
    wake_hook = wake_hook_;
  }
  wake_.notify_all();
  if (wake_hook) wake_hook();
}

int MainThreadDispatcher::QuitCode() const {
  std::lock_guard lock(lock_);
  return quit_code_;
}

void MainThreadDispatcher::DropPending() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(lock_);
    dropped.swap(tasks_);
  }
  dropped.clear();  // wakes senders whose tasks never ran
}

bool MainThreadDispatcher::HasQuit() const {
  std::lock_guard lock(lock_);
  return quit_;
}
