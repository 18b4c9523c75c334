// A block of bytes that nothing fills before they are written into it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

/// Bytes in one block of memory that is not filled when it is made, so that
/// a file's bytes are read straight into fresh memory, which is touched
/// once.
class ByteBlock {
 public:
  /// No bytes.
  ByteBlock() = default;
  /// `size` bytes whose values are unset until written; std::bad_alloc
  /// when the system has no memory for them.
  explicit ByteBlock(size_t size)
      : data_(new char[size]), size_(size), capacity_(size) {}
  /// A block holding a copy of `bytes`.
  static ByteBlock CopyOf(std::string_view bytes) {
    ByteBlock block(bytes.size());
    if (!bytes.empty())
      std::memcpy(block.data(), bytes.data(), bytes.size());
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
    }
    if (!bytes.empty())
      std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
