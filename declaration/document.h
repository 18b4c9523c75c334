// The declaration being written.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "text/bytes.h"

/// The declaration's lines as cp1251 bytes, each ending in CR LF; with an
/// output attached they stream into it in large writes. Every append makes
/// its own room.
class Document {
 public:
  Document() = default;
  /// Waits for the output, which may still be writing held bytes.
  ~Document() {
    if (out_)
      out_->Wait();
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// Appends one line.
  void Add(std::string_view line);
  /// Appends the concatenation of `parts` as one line.
  void AddParts(std::initializer_list<std::string_view> parts) {
    size_t size = kLineEnd.size();
    for (std::string_view part : parts)
      size += part.size();
    char* out = Room(size);
    for (std::string_view part : parts) {
      CopyBytes(part.data(), part.size(), out);
      out += part.size();
    }
    CopyBytes(kLineEnd.data(), kLineEnd.size(), out);
    size_ += size;
    FlushWhenFull();
  }
  /// Appends `piece` to the line being made; EndLine completes it.
  void Append(std::string_view piece) {
    CopyBytes(piece.data(), piece.size(), Room(piece.size()));
    size_ += piece.size();
  }
  /// Appends `text` to the line being made as XML character data: "&", "<"
  /// and ">" escaped, CR and LF as character references (a raw one would
  /// also break the file's CR LF lines), and "?" for each control character
  /// XML cannot hold and for the byte 0x98, which stands for no character in
  /// code page 1251 and makes strict readers refuse the file.
  void AppendEscaped(std::string_view text);
  /// Completes the line made by the Append calls since the last line.
  void EndLine() {
    Append(kLineEnd);
    FlushWhenFull();
  }
  /// Sends the bytes from now on to `out` (not owned, and kept until the
  /// document ends) whenever enough have gathered.
  void AttachOutput(OutputFile* out) { out_ = out; }
  /// Writes what is still held to the output; false if any write failed.
  bool Flush();
  /// The bytes held and not yet written to an output.
  std::string_view bytes() const { return {buffer_.get(), size_}; }

 private:
  // Bytes gathered before they go to the output in one write: large enough
  // that the hand-overs to the output are few (each may wake the thread that
  // writes), small enough that the two buffers weigh little beside the
  // report.
  static constexpr size_t kFlushSize = 512 << 10;
  // Room beyond that for the lines that complete a write: a line is a few
  // cells of at most 255 bytes each, escaped.
  static constexpr size_t kLineRoom = 64 << 10;
  static constexpr std::string_view kLineEnd = "\r\n";

  /// Writes what is held once it reaches kFlushSize.
  void FlushWhenFull() {
    if (out_ && size_ >= kFlushSize)
      Flush();
  }

  /// Room for `size` more bytes at the end of what is held.
  char* Room(size_t size) {
    if (size > capacity_ - size_)
      Grow(size);
    return buffer_.get() + size_;
  }
  void Grow(size_t size);

  // The bytes held, size_ of capacity_ in use. The output may still be
  // writing the bytes of the last write from the other buffer while this one
  // fills; the two take turns, so that their memory is touched once.
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::unique_ptr<char[]> other_buffer_;
  size_t other_capacity_ = 0;
  OutputFile* out_ = nullptr;
  bool failed_ = false;
};
