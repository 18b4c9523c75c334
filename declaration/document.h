// The declaration being written.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

/// The declaration's lines as cp1251 bytes, each ending in CR LF; with an
/// output attached they stream into it in large writes.
class Document {
 public:
  /// Appends one line.
  void Add(std::string_view line);
  /// Appends the concatenation of `parts` as one line.
  void AddParts(std::initializer_list<std::string_view> parts);
  /// Appends `piece` to the line being made; EndLine completes it.
  void Append(std::string_view piece) {
    char* room = Room(piece.size());
    if (!piece.empty())
      std::memcpy(room, piece.data(), piece.size());
    size_ += piece.size();
  }
  /// Completes the line made by the Append calls since the last line.
  void EndLine();
  /// Room for `size` more bytes at the end. Bytes written there belong to
  /// the line being made once Extend has counted them.
  char* Room(size_t size) {
    if (size > capacity_ - size_)
      Grow(size);
    return buffer_.get() + size_;
  }
  /// Takes the bytes written in the room up to `end` into the line.
  void Extend(const char* end) { size_ = end - buffer_.get(); }
  /// Sends the bytes from now on to `out` (not owned) whenever enough have
  /// gathered.
  void AttachOutput(OutputFile* out) { out_ = out; }
  /// Writes what is still held to the output; false if any write failed.
  bool Flush();
  /// The bytes held and not yet written to an output.
  std::string_view bytes() const { return {buffer_.get(), size_}; }
  /// The lines held, without their CR LF (for tests).
  std::vector<std::string> Lines() const;
  /// The number of lines appended so far.
  long line_count() const { return line_count_; }

 private:
  void Grow(size_t size);
  // The bytes held, size_ of capacity_ in use; the buffer is reused after
  // each write, so that its memory is touched once.
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  OutputFile* out_ = nullptr;
  bool failed_ = false;
  long line_count_ = 0;
};
