// A dBASE table (DBF) held in memory, read only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/byte_block.h"

/// One field of a table, as its descriptor tells it.
struct DbfField {
  std::string name;     // the descriptor's name bytes up to the first zero
  char type = 0;        // the type letter; only 'N' is numeric
  uint32_t offset = 0;  // from the byte after the deletion flag
  uint32_t length = 0;
};

/// What a table's header and field descriptors tell.
struct DbfLayout {
  unsigned char version = 0;
  int32_t record_count = 0;
  int32_t header_length = 0;
  int32_t record_length = 0;
  std::vector<DbfField> fields;

  /// The index of the field named `name` (byte-exact); -1 if none. Of
  /// several fields of one name the first.
  int32_t FieldIndex(std::string_view name) const;
};

/// Reads the layout from `head`, the first bytes of a file of `file_size`
/// bytes: its header and descriptors (all of them, or all of a shorter file:
/// kDbfLongestHeader bytes always hold them). False when they lie outside
/// what a table can be (a version of another layout, lengths out of range,
/// descriptors or records past the file's end, fields longer than the
/// record); `layout` is then unspecified. The fields end at the descriptor
/// that begins with the terminator 0x0D, whatever follows it in the header
/// (a container's back-link); without one, where the header length ends. A
/// text field's decimals byte counts 256 bytes each to its length where that,
/// and not the plain lengths, makes the fields fill the record (Clipper's
/// long text).
bool ReadDbfLayout(std::string_view head, uint64_t file_size,
                   DbfLayout* layout);

/// The most bytes a header can take: its length is a signed 16-bit number.
inline constexpr size_t kDbfLongestHeader = 32767;

/// One DBF table; the file's bytes are taken whole at Open and never written.
/// Every stage reads it the same way: FieldIndex once per field, then
/// GoRecord and Number or Text for each record. A copy shares the bytes and has
/// a current record of its own.
class TDbf_File {
 public:
  /// Takes the whole file's bytes; false when ReadDbfLayout refuses them,
  /// so that a file can be judged by its head before it is read whole.
  bool Open(ByteBlock image);
  /// Open on a copy of `image`.
  bool Open(std::string_view image) { return Open(ByteBlock::CopyOf(image)); }

  /// The number of records stored in the header.
  int32_t RecordCount() const;

  /// The header and fields, as ReadDbfLayout read them.
  const DbfLayout& Layout() const { return layout_; }

  /// Makes record `index` (from 0) current; false and nothing changes when
  /// it is outside 0..RecordCount()-1.
  bool GoRecord(int32_t index) {
    if (index < 0 || index >= record_count_)
      return false;
    current_ = index;
    current_offset_ = static_cast<size_t>(layout_.header_length) +
                      static_cast<size_t>(index) * layout_.record_length + 1;
    return true;
  }

  /// The index of the field named `name` (byte-exact); -1 if none.
  int32_t FieldIndex(std::string_view name) const;

  /// The number of field `index` of the current record (before any
  /// GoRecord, of a record of zero bytes) where it is numeric ("N"): the
  /// value of the longest beginning of its text that reads as a decimal
  /// number (as strtod in the "C" locale; 0.0 without digits). 0.0 for any
  /// other field and for a bad index.
  double Number(int32_t index) const;

  /// The text of field `index` of the current record (before any GoRecord,
  /// of a record of zero bytes), of any type: its bytes as stored up to the
  /// first zero byte. Empty for a bad index.
  std::string_view Text(int32_t index) const {
    return index >= 0 && index < field_count_
               ? StoredText(layout_.fields[index])
               : std::string_view();
  }

  /// All the bytes of field `index` of the current record (before any
  /// GoRecord, of a record of zero bytes), zero bytes included. Empty for a
  /// bad index.
  std::string_view Cell(int32_t index) const {
    if (index < 0 || index >= field_count_)
      return {};
    const DbfField& field = layout_.fields[index];
    return {RecordBytes() + field.offset, field.length};
  }

  /// True when the current record carries the deletion mark "*".
  bool IsDeleted() const {
    return current_ >= 0 && bytes_[current_offset_ - 1] == '*';
  }

  /// True when field `index` is numeric ("N"): Number reads its text. False
  /// for a bad index.
  bool IsNumeric(int32_t index) const {
    return index >= 0 && index < field_count_ &&
           layout_.fields[index].type == 'N';
  }

 private:
  /// The current record's bytes after its deletion flag; before any
  /// GoRecord, a record of zero bytes. Open made sure every field of every
  /// record lies in the image; the byte after a record, which may be missing
  /// after the last, is never read.
  const char* RecordBytes() const {
    return current_ < 0 ? cleared_record_.data() : bytes_ + current_offset_;
  }

  /// The bytes of `field` in the current record (before any GoRecord, in a
  /// record of zero bytes) up to its first zero byte.
  std::string_view StoredText(const DbfField& field) const {
    const char* bytes = RecordBytes() + field.offset;
    // A field's text ends at its first zero byte; where no record holds
    // one, at the field's end.
    const bool may_end_early = current_ < 0 || records_hold_zero_;
    return {bytes, may_end_early ? strnlen(bytes, field.length) : field.length};
  }

  // The whole file as given to Open, shared by the copies, and its first
  // byte.
  std::shared_ptr<const ByteBlock> image_;
  const char* bytes_ = nullptr;
  DbfLayout layout_;
  int32_t field_count_ = 0;  // of layout_.fields
  // What reads see until a GoRecord succeeds: a record of zero bytes.
  std::vector<char> cleared_record_;
  int32_t current_ = -1;       // the current record's index; -1 before any
  size_t current_offset_ = 0;  // where its bytes after the flag begin
  int32_t record_count_ = 0;
  // Whether some record holds a zero byte, which ends a field's text early.
  bool records_hold_zero_ = false;
};
