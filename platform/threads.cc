#include "platform/threads.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <system_error>
#include <thread>
#endif

namespace {

// How often a wait looks at the count before it sleeps: about as long as a
// thread takes to write a stretch of the declaration, so that the common
// short wait costs the other thread no wakeup, which on a virtual machine
// costs about as much as the stretch.
constexpr int kSpins = 4096;

// Lets the processor's other work go ahead while a wait spins.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

#ifdef _WIN32
// A second thread never starts here; should one, a wait still holds, giving
// way to the thread it waits for.
void SleepWhile(std::atomic<uint32_t>&, uint32_t) { SwitchToThread(); }
void WakeAll(std::atomic<uint32_t>&) {}
#else
void SleepWhile(std::atomic<uint32_t>& count, uint32_t seen) {
  count.wait(seen, std::memory_order_acquire);
}
void WakeAll(std::atomic<uint32_t>& count) { count.notify_all(); }

class ThreadWork : public SideWork {
 public:
  explicit ThreadWork(std::function<void()> work) : thread_(std::move(work)) {}
  ~ThreadWork() override { thread_.join(); }

 private:
  std::thread thread_;
};
#endif

}  // namespace

std::unique_ptr<SideWork> StartThread(std::function<void()> work) {
#ifdef _WIN32
  (void)work;
  return nullptr;
#else
  try {
    return std::make_unique<ThreadWork>(std::move(work));
  } catch (const std::system_error&) {
    return nullptr;
  }
#endif
}

bool Turns::WaitFor(uint32_t turn) {
  int spins = 0;
  for (uint32_t count;
       (count = count_.load(std::memory_order_acquire)) != turn;) {
    if (count == kStopped)
      return false;
    if (spins < kSpins) {
      ++spins;
      Relax();
    } else {
      SleepWhile(count_, count);
    }
  }
  return true;
}

void Turns::PassTo(uint32_t turn) {
  uint32_t count = count_.load(std::memory_order_relaxed);
  while (count != kStopped &&
         !count_.compare_exchange_weak(count, turn, std::memory_order_release,
                                       std::memory_order_relaxed)) {
  }
  WakeAll(count_);
}

void Turns::Stop() {
  count_.store(kStopped, std::memory_order_release);
  WakeAll(count_);
}
