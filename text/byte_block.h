// A block of bytes that nothing fills before they are written into it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

/// Bytes in one block of memory that is not filled when it is made, so that
/// a file's bytes are read straight into fresh memory, which is touched
/// once. The block also keeps, for each stretch of kZeroStretch bytes,
/// whether it may hold a zero byte, so that the bytes a writer noted while
/// they were in the cache need no second pass through memory to find one.
class ByteBlock {
 public:
  /// The bytes of a stretch whose zero bytes are noted together.
  static constexpr size_t kZeroStretch = size_t{64} << 10;

  /// No bytes.
  ByteBlock() = default;
  /// `size` bytes whose values are unset until written; std::bad_alloc
  /// when the system has no memory for them.
  explicit ByteBlock(size_t size)
      : data_(new char[size]),
        size_(size),
        capacity_(size),
        may_hold_zero_(StretchesOf(size), 1) {}
  /// A block holding a copy of `bytes`.
  static ByteBlock CopyOf(std::string_view bytes) {
    ByteBlock block(bytes.size());
    if (!bytes.empty())
      std::memcpy(block.data(), bytes.data(), bytes.size());
    block.NoteWritten(0, bytes.size());
    return block;
  }

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }

  /// Keeps the first `size` bytes; `size` is at most size().
  void Shorten(size_t size) { size_ = size; }
  /// Appends `bytes`, moving the whole block where it must grow.
  void Append(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) {
      const size_t capacity = size_ + bytes.size() > 2 * capacity_
                                  ? size_ + bytes.size()
                                  : 2 * capacity_;
      std::unique_ptr<char[]> data(new char[capacity]);
      if (size_ > 0)
        std::memcpy(data.get(), data_.get(), size_);
      data_ = std::move(data);
      capacity_ = capacity;
      may_hold_zero_.resize(StretchesOf(capacity), 1);
    }
    if (!bytes.empty())
      std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    NoteWritten(size_ - bytes.size(), bytes.size());
  }

  /// Notes that the `size` bytes from `offset` (within size()) were just
  /// written, best while they are still in the cache: each stretch wholly
  /// among them is searched for a zero byte once, now; one they only partly
  /// cover may hold one. Threads may note at once only stretches apart.
  void NoteWritten(size_t offset, size_t size) {
    if (size == 0)
      return;
    const size_t end = offset + size;
    for (size_t stretch = offset / kZeroStretch; stretch * kZeroStretch < end;
         ++stretch) {
      const size_t begin = stretch * kZeroStretch;
      const size_t stretch_end = std::min(begin + kZeroStretch, size_);
      may_hold_zero_[stretch] =
          begin < offset || stretch_end > end ||
          std::memchr(data_.get() + begin, 0, stretch_end - begin) != nullptr;
    }
  }

  /// Whether any of the bytes from `begin` up to `end` (at most size()) is
  /// zero. Only the stretches that may hold one are searched.
  bool HasZero(size_t begin, size_t end) const {
    for (size_t stretch = begin / kZeroStretch; stretch * kZeroStretch < end;
         ++stretch) {
      if (!may_hold_zero_[stretch])
        continue;
      const size_t from = std::max(begin, stretch * kZeroStretch);
      const size_t to = std::min(end, (stretch + 1) * kZeroStretch);
      if (std::memchr(data_.get() + from, 0, to - from))
        return true;
    }
    return false;
  }

 private:
  static size_t StretchesOf(size_t size) {
    return size / kZeroStretch + (size % kZeroStretch != 0);
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  // A byte a stretch (so that threads noting stretches apart never share
  // one): nonzero where the stretch may hold a zero byte.
  std::vector<uint8_t> may_hold_zero_;
};
