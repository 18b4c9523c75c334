#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The index of the first byte of `memory` that is not zero; its size if
// every byte is.
size_t FirstNonZero(const LargeMemory& memory) {
  const auto* bytes = static_cast<const unsigned char*>(memory.data());
  for (size_t i = 0; i < memory.size(); ++i) {
    if (bytes[i] != 0)
      return i;
  }
  return memory.size();
}

TEST(LargeMemoryTest, GivesZeroedWritableMemoryOfEverySize) {
  constexpr size_t kSizes[] = {
      1,
      4095,
      4096,
      4097,
      kLargePage / 8 - 1,  // an end short of an eighth of a large page
      kLargePage / 8,      // an end rounded up to a whole one
      kLargePage - 1,
      kLargePage,
      kLargePage + 1,
      5 * kLargePage + 178 * 1024,  // the tax numbers of a million rows
  };
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    LargeMemory memory(size);
    ASSERT_NE(memory.data(), nullptr);
    EXPECT_EQ(memory.size(), size);
    EXPECT_EQ(FirstNonZero(memory), size);
#if defined(__linux__)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.data()) % kLargePage, 0u);
#endif
    // Every byte may be written, the last one too.
    std::memset(memory.data(), 0xA5, size);
    EXPECT_EQ(static_cast<unsigned char*>(memory.data())[size - 1], 0xA5);
  }
}

TEST(LargeMemoryTest, NoneForNothing) {
  const LargeMemory none;
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.size(), 0u);
  const LargeMemory zero(0);
  EXPECT_EQ(zero.data(), nullptr);
  EXPECT_EQ(zero.size(), 0u);
}

TEST(LargeMemoryTest, MovesWithoutCopying) {
  LargeMemory first(kLargePage + 1);
  void* const data = first.data();
  static_cast<char*>(data)[kLargePage] = 7;

  LargeMemory second(std::move(first));
  EXPECT_EQ(second.data(), data);
  EXPECT_EQ(second.size(), kLargePage + 1);
  EXPECT_EQ(first.data(), nullptr);
  EXPECT_EQ(first.size(), 0u);

  // Taking another block gives back the one held.
  LargeMemory third(10);
  third = std::move(second);
  EXPECT_EQ(third.data(), data);
  EXPECT_EQ(static_cast<char*>(third.data())[kLargePage], 7);
  EXPECT_EQ(second.data(), nullptr);
}

TEST(LargeMemoryTest, RefusesWhatNoSystemHolds) {
  EXPECT_THROW(LargeMemory(SIZE_MAX), std::bad_alloc);
  EXPECT_THROW(LargeMemory(SIZE_MAX - kLargePage), std::bad_alloc);
  // Seven eighths of every address there is.
  EXPECT_THROW(LargeMemory(SIZE_MAX / 8 * 7), std::bad_alloc);
}

}  // namespace
