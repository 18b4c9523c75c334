#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

TEST(ThreadsTest, DestroyingSideWorkWaitsForItsEnd) {
  std::atomic<bool> ended{false};
  std::unique_ptr<SideWork> work = StartThread([&ended] {
    // Long enough that the caller gets to the end first.
    volatile uint64_t sum = 0;
    for (uint64_t i = 0; i < 20000000; ++i)
      sum = sum + i;
    ended = true;
  });
  ASSERT_NE(work, nullptr);
  work.reset();
  EXPECT_TRUE(ended);
}

TEST(ThreadsTest, ThreadsTakeTheirTurnsInOrder) {
  // Two threads take every second turn each; whoever comes early waits,
  // briefly or long enough to sleep.
  constexpr uint32_t kTurns = 2000;
  Turns turns;
  std::vector<int> taken;
  auto take = [&](int who) {
    for (uint32_t turn = who; turn < kTurns; turn += 2) {
      if (who == 1 && turn % 500 == 1) {
        volatile uint64_t sum = 0;
        for (uint64_t i = 0; i < 2000000; ++i)
          sum = sum + i;
      }
      if (!turns.WaitFor(turn)) {
        ADD_FAILURE() << "turn " << turn << " never came";
        return;
      }
      taken.push_back(who);
      turns.PassTo(turn + 1);
    }
  };
  std::unique_ptr<SideWork> side = StartThread([&] { take(1); });
  ASSERT_NE(side, nullptr);
  take(0);
  side.reset();
  ASSERT_EQ(taken.size(), kTurns);
  for (uint32_t turn = 0; turn < kTurns; ++turn)
    ASSERT_EQ(taken[turn], static_cast<int>(turn % 2)) << turn;
}

TEST(ThreadsTest, StoppedTurnsEndEveryWait) {
  Turns turns;
  EXPECT_TRUE(turns.Reached(0));
  turns.PassTo(3);
  EXPECT_TRUE(turns.Reached(3));
  EXPECT_FALSE(turns.Reached(0));
  turns.PassTo(0);
  std::atomic<int> result{-1};
  // A wait that has gone to sleep ends when the turns stop.
  std::unique_ptr<SideWork> waiting =
      StartThread([&] { result = turns.WaitFor(5) ? 1 : 0; });
  ASSERT_NE(waiting, nullptr);
  volatile uint64_t sum = 0;
  for (uint64_t i = 0; i < 20000000; ++i)
    sum = sum + i;
  turns.Stop();
  waiting.reset();
  EXPECT_EQ(result, 0);
  // So does every later one, and passing a turn cannot start them again.
  EXPECT_FALSE(turns.WaitFor(0));
  turns.PassTo(1);
  EXPECT_FALSE(turns.WaitFor(1));
  EXPECT_FALSE(turns.Reached(1));
}

}  // namespace
