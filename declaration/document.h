// The declaration being written.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "text/bytes.h"

/// The declaration's lines as cp1251 bytes, each ending in CR LF; with an
/// output attached they go to it in chunks of kChunkSize bytes.
class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// Appends one line.
  void Add(std::string_view line);
  /// Appends the concatenation of `parts` as one line.
  void AddParts(std::initializer_list<std::string_view> parts);
  /// Appends the row line `start` + `row_number` + "\">" + `cell` + `end`,
  /// where the cell is written as XML character data: "&", "<" and ">"
  /// escaped, CR and LF as character references (a raw one would also
  /// break the file's CR LF lines), and "?" for each control character XML
  /// cannot hold and for the byte 0x98, which stands for no character in
  /// code page 1251 and makes strict readers refuse the file.
  void AddRowLine(std::string_view start, std::string_view row_number,
                  std::string_view cell, std::string_view end);
  /// Appends `piece` to the line being made; EndLine completes it.
  void Append(std::string_view piece) {
    CopyBytes(piece.data(), piece.size(), Room(piece.size()));
    size_ += piece.size();
  }
  /// Completes the line made by the Append calls since the last line.
  void EndLine() {
    Append(kLineEnd);
    FlushWhenFull();
  }
  /// Sends the bytes from now on to `out` (not owned) a chunk at a time.
  void AttachOutput(OutputFile* out) { out_ = out; }
  /// Writes what is still held to the output; false if any write failed.
  bool Flush();
  /// True once a write to the output has failed: nothing more reaches it.
  bool Failed() const { return failed_; }
  /// The bytes held and not yet written to an output.
  std::string_view bytes() const { return {buffer_.get(), size_}; }

 private:
  // Large enough that writes are few, small enough to stay in the
  // processor's cache.
  static constexpr size_t kChunkSize = 256 << 10;
  static constexpr std::string_view kLineEnd = "\r\n";

  /// Writes what is held once it reaches a chunk.
  void FlushWhenFull() {
    if (out_ && size_ >= kChunkSize)
      Flush();
  }
  /// Room for `size` more bytes at the end of what is held.
  char* Room(size_t size) {
    if (size > capacity_ - size_)
      Grow(size);
    return buffer_.get() + size_;
  }
  void Grow(size_t size);

  // The bytes held: size_ of capacity_ in use. The buffer is reused after
  // each write, so that it is touched once.
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  OutputFile* out_ = nullptr;
  bool failed_ = false;
};
