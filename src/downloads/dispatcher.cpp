/*
 * A worker's Sync puts a shared Item in the queue and blocks until the owner's Pump has run it or
 * Close has dropped it. The item is shared so that both threads can see its flags.
 */
#include "downloads/dispatcher.h"

#include <chrono>

namespace velmo {

LoopDispatcher::LoopDispatcher() : owner_(std::this_thread::get_id()) {}

bool LoopDispatcher::Sync(const std::function<void()>& work) {
  // On the owner's own thread the work runs at once, because queuing it there would wait forever.
  if (std::this_thread::get_id() == owner_) {
    work();
    return true;
  }
  auto item = std::make_shared<Item>();
  item->work = work;
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  queue_.push_back(item);
  arrived_.notify_all();
  finished_.wait(lock, [&] { return item->done || item->dropped; });
  return item->done;
}

int LoopDispatcher::Pump(int wait_ms) {
  std::unique_lock lock(mutex_);
  if (queue_.empty()) arrived_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return !queue_.empty(); });
  int count = 0;
  while (!queue_.empty()) {
    auto item = queue_.front();
    queue_.pop_front();
    // The lock is released while the work runs so that other workers can queue items, which this
    // same pass then runs.
    lock.unlock();
    item->work();
    lock.lock();
    item->done = true;
    finished_.notify_all();
    ++count;
  }
  return count;
}

void LoopDispatcher::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (auto& item : queue_) item->dropped = true;
  queue_.clear();
  finished_.notify_all();
}

}  // namespace velmo
