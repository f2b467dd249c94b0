#pragma once
// Ctrl+C (SIGINT) and SIGTERM while a program must not simply end: while an
// InterruptSignals lives, each of them writes its notice to standard error and sets its
// flag (if it has one) instead. The handling before it comes back with its end. One lives
// at a time; a second made meanwhile takes over until it ends.

#include <atomic>
#include <memory>

namespace velmo {

class InterruptSignals {
 public:
  // What a blocking call (a read, a wait) that the signal comes through does.
  enum class Calls {
    Fail,     // it fails with EINTR: a wait for typed input ends
    Restart,  // it goes on as if nothing came
  };
  // `notice` is written from the signal handler: it must outlive the object.
  InterruptSignals(const char* notice, std::atomic<bool>* flag, Calls calls);
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // From now on a signal sets `flag` (one that came before is carried over).
  void Redirect(std::atomic<bool>& flag);

  // Whether the flag of the living object is set (false when none lives).
  static bool Received();

 private:
  struct Previous;  // the handling before this object
  std::unique_ptr<Previous> previous_;
};

}  // namespace velmo
