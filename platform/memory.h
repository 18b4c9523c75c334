// Hints to the system about the program's large blocks of memory, and the
// blocks themselves.
#pragma once

#include <cstddef>

/// The size of a large page where the system has them: 2 MiB on x86.
inline constexpr size_t kLargePage = size_t{2} << 20;

/// Asks the system to back the whole large pages within the `size` bytes at
/// `data` with large pages where it has them: a fresh page costs a fault
/// when first touched, and on some machines a fault costs more than the
/// bytes of a small page, while a block of megabytes is thousands of small
/// pages. A hint only: nothing changes where the system has none.
void AdviseLargePages(const void* data, size_t size);

/// A block of fresh zeroed memory for a large table, given back when it
/// goes. Where the system has large pages, it starts on one and asks for
/// them, so that a table of megabytes costs a few faults instead of
/// thousands; an end of at least an eighth of a large page past the last
/// whole one is rounded up to a whole one, a shorter end stays small pages.
class LargeMemory {
 public:
  /// No memory.
  LargeMemory() = default;
  /// At least `size` bytes, all zero; none for 0. std::bad_alloc when the
  /// system has no memory for them.
  explicit LargeMemory(size_t size);
  ~LargeMemory();
  LargeMemory(LargeMemory&& other) noexcept;
  LargeMemory& operator=(LargeMemory&& other) noexcept;
  LargeMemory(const LargeMemory&) = delete;
  LargeMemory& operator=(const LargeMemory&) = delete;

  /// The first byte; null for no memory.
  void* data() const { return data_; }
  /// The bytes asked for.
  size_t size() const { return size_; }

 private:
  void Release();

  void* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // the bytes to give back, from data_
};
