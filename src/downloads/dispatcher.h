#pragma once
// The "synchronise" of the worker threads: a worker hands a piece of work to the thread
// that owns the download queue and waits until it has run there. The window implements
// it with a blocking queued call; the command line and the tests with LoopDispatcher,
// whose owner thread pumps it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmo {

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Runs `work` on the owner's thread and returns when it has run (at once when called
  // on that thread). After Close the work is dropped and Sync returns false.
  virtual bool Sync(const std::function<void()>& work) = 0;
  // On the owner's thread: runs the work that is waiting (waiting up to `wait_ms` for
  // some). Used while the owner waits for the workers to end.
  virtual int Pump(int wait_ms) = 0;
};

class LoopDispatcher : public Dispatcher {
 public:
  // The owner is the thread that constructs it.
  LoopDispatcher();
  bool Sync(const std::function<void()>& work) override;
  // On the owner's thread: runs what is waiting, waiting up to `wait_ms` for the first.
  // Returns the number of pieces run.
  int Pump(int wait_ms) override;
  // Drops waiting work and makes every later Sync a no-op.
  void Close();

 private:
  struct Item {
    std::function<void()> work;
    bool done = false;
    bool dropped = false;
  };
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable arrived_, finished_;
  std::deque<std::shared_ptr<Item>> queue_;
  bool closed_ = false;
};

}  // namespace velmo
