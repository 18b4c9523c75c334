// The declaration being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/platform.h"
#include "text/bytes.h"
#include "text/text.h"

/// A text of at most kRoom bytes held in a room of kRoom bytes, so that it
/// is copied in one move of that fixed size, whatever its length.
class ShortText {
 public:
  static constexpr size_t kRoom = 32;

  /// `text`; std::length_error when it is longer than kRoom bytes.
  explicit ShortText(std::string_view text) : size_(text.size()) {
    if (size_ > kRoom)
      throw std::length_error("a short text is longer than its room");
    std::memcpy(bytes_, text.data(), size_);
  }
  std::string_view view() const { return {bytes_, size_}; }

 private:
  friend class Document;
  char bytes_[kRoom] = {};
  size_t size_;
};

/// What ends the opening tag of a row line: the row number, the closing
/// quote and the bracket, at most kRoom bytes, held with its length in one
/// move of sizeof(TagEnd) bytes.
struct TagEnd {
  static constexpr size_t kRoom = 15;  // "-2147483648\">" at the longest
  char chars[kRoom];
  uint8_t size;
  std::string_view view() const { return {chars, size}; }
};
static_assert(sizeof(TagEnd) == 16);

/// The declaration's lines as cp1251 bytes, each ending in CR LF; with an
/// output attached they stream into it in large writes. Every append makes
/// its own room.
class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// Holds the bytes from now on in `room` (not owned; it outlives the
  /// document) until they outgrow it, and then in memory of its own; while
  /// no bytes are held.
  void HoldIn(std::span<char> room) {
    owned_.reset();
    data_ = room.data();
    capacity_ = room.size();
  }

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
  /// Lays out a row line's `start` and `tag_end`, with room after them for
  /// a cell of at most `cell_room` bytes, and returns where the cell goes.
  /// Nothing is appended until EndRowLine, so that a line begun and never
  /// ended leaves no trace. Only the cell is written before EndRowLine.
  char* BeginRowLine(const ShortText& start, const TagEnd& tag_end,
                     size_t cell_room) {
    char* out = Room(2 * ShortText::kRoom + sizeof(TagEnd) + cell_room);
    std::memcpy(out, start.bytes_, ShortText::kRoom);
    out += start.size_;
    std::memcpy(out, &tag_end, sizeof(TagEnd));
    return out + tag_end.size;
  }
  /// Appends the row line BeginRowLine began last, whose cell ends at
  /// `cell_end`, and `end`, which ends in CR LF.
  void EndRowLine(char* cell_end, const ShortText& end) {
    std::memcpy(cell_end, end.bytes_, ShortText::kRoom);
    size_ = static_cast<size_t>(cell_end + end.size_ - data_);
    FlushWhenFull();
  }
  /// Appends the line `start` + `tag_end` + `text` + `end`, where `end`
  /// ends in CR LF: a line of the rows table whose cell is the report's own
  /// text, written as XML character data: "&", "<" and ">" escaped, CR and LF
  /// as character references (a raw one would also break the file's CR LF
  /// lines), and "?" for each control character XML cannot hold and for the
  /// byte 0x98, which stands for no character in code page 1251 and makes
  /// strict readers refuse the file.
  void AddTextRowLine(const ShortText& start, const TagEnd& tag_end,
                      std::string_view text, const ShortText& end);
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
  /// Appends the lines `other`, which has no output, holds, and empties it.
  /// With an output attached, what this holds is written first, and then
  /// `other`'s bytes from where they lie, in one write.
  void Take(Document* other);
  /// Sends the bytes from now on to `out` (not owned) whenever enough have
  /// gathered.
  void AttachOutput(OutputFile* out) { out_ = out; }
  /// Writes what is still held to the output; false if any write failed.
  bool Flush();
  /// The bytes held and not yet written to an output.
  std::string_view bytes() const { return {data_, size_}; }

 private:
  // Bytes gathered before they go to the output in one write: large enough
  // that writes are few, small enough to stay in the processor's cache.
  static constexpr size_t kFlushSize = 256 << 10;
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
    return data_ + size_;
  }
  void Grow(size_t size);

  // The bytes held, size_ of capacity_ in use at data_: in the room given,
  // or in owned_. The memory is reused after each write, so that it is
  // touched once.
  char* data_ = nullptr;
  std::unique_ptr<char[]> owned_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  OutputFile* out_ = nullptr;
  bool failed_ = false;
};
