#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

#ifdef MADV_HUGEPAGE
namespace {

uintptr_t RoundDown(uintptr_t value, uintptr_t step) {
  return value / step * step;
}

}  // namespace
#endif

void AdviseLargePages(const void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  const uintptr_t begin =
      RoundDown(reinterpret_cast<uintptr_t>(data) + kLargePage - 1, kLargePage);
  const uintptr_t end =
      RoundDown(reinterpret_cast<uintptr_t>(data) + size, kLargePage);
  if (end > begin)
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

LargeMemory::LargeMemory(size_t size) : size_(size) {
  if (size == 0)
    return;
#ifdef MADV_HUGEPAGE
  const size_t small_page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t whole = RoundDown(size, kLargePage);
  const size_t end = size - whole;
  size_t length = end >= kLargePage / 8 ? whole + kLargePage
                                        : whole + (end + small_page - 1) /
                                                      small_page * small_page;
  // A mapping a large page longer holds one that starts on a large page;
  // what lies before and after it is given back at once.
  if (length < size || length > SIZE_MAX - kLargePage)  // sums wrapped
    throw std::bad_alloc();
  void* const mapped =
      ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    throw std::bad_alloc();
  const uintptr_t first = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t begin = RoundDown(first + kLargePage - 1, kLargePage);
  if (begin > first)
    ::munmap(mapped, begin - first);
  // What is left after the block: begin lies less than a large page on.
  ::munmap(reinterpret_cast<void*>(begin + length), first + kLargePage - begin);
  data_ = reinterpret_cast<void*>(begin);
  mapped_ = length;
  AdviseLargePages(data_, length);
#else
  data_ = std::calloc(size, 1);
  if (!data_)
    throw std::bad_alloc();
  mapped_ = size;
#endif
}

LargeMemory::~LargeMemory() { Release(); }

LargeMemory::LargeMemory(LargeMemory&& other) noexcept {
  *this = std::move(other);
}

LargeMemory& LargeMemory::operator=(LargeMemory&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    mapped_ = other.mapped_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = 0;
  }
  return *this;
}

void LargeMemory::Release() {
  if (!data_)
    return;
#ifdef MADV_HUGEPAGE
  ::munmap(data_, mapped_);
#else
  std::free(data_);
#endif
  data_ = nullptr;
}
