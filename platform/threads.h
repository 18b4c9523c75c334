// A second thread for work that can run beside the caller's, and the turns
// by which threads that share one output write to it in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

/// Work running on a thread of its own; destroying it waits for the work to
/// end.
class SideWork {
 public:
  virtual ~SideWork() = default;
};

/// Starts `work` on a new thread; null, with nothing started, where the
/// system gives the program no thread now (the Windows programs run on one
/// thread: their runtime has none to give).
std::unique_ptr<SideWork> StartThread(std::function<void()> work);

/// A count that threads go by in turn: each waits for the count of its own
/// turn, does what must be done in order, and passes the count on. Stopped,
/// it ends every wait, now and later, so that a thread that fails cannot
/// leave the others waiting for it.
class Turns {
 public:
  /// Waits until the count is `turn`: true; false once the turns are
  /// stopped.
  bool WaitFor(uint32_t turn);
  /// True when the count is `turn`, without waiting.
  bool Reached(uint32_t turn) const {
    return count_.load(std::memory_order_acquire) == turn;
  }
  /// Sets the count to `turn` and wakes whoever waits, unless the turns are
  /// stopped.
  void PassTo(uint32_t turn);
  /// Ends every wait with false.
  void Stop();

 private:
  static constexpr uint32_t kStopped = UINT32_MAX;
  std::atomic<uint32_t> count_{0};
};
