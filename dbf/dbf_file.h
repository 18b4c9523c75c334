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
#include "text/bytes.h"

/// One DBF table; the file's bytes are taken whole at Open and never written.
/// Every stage reads it the same way: FieldIndex once per field, then
/// GoRecord and GetField for each record. A copy shares the bytes and has a
/// current record of its own.
class TDbf_File {
 public:
  /// How many bytes at the start of a file HeadFits needs.
  static constexpr size_t kHeadSize = 32;

  /// True when `head`, the first kHeadSize bytes of a file of `file_size`
  /// bytes (fewer for a shorter file), gives numbers that a table of that
  /// size can hold. Open refuses every file for which this is false, so a
  /// file can be judged before it is read whole.
  static bool HeadFits(std::string_view head, uint64_t file_size);

  /// Takes the whole file's bytes; false when they lie outside the data
  /// model (short file, bad lengths, records or fields past their bounds).
  bool Open(ByteBlock image);
  /// Open on a copy of `image`.
  bool Open(std::string_view image) { return Open(ByteBlock::CopyOf(image)); }

  /// The number of records stored in the header.
  int32_t RecordCount() const;

  /// Makes record `index` (from 0) current; false and nothing changes when
  /// it is outside 0..RecordCount()-1.
  bool GoRecord(int32_t index) {
    if (index < 0 || index >= record_count_)
      return false;
    current_ = index;
    current_offset_ = static_cast<size_t>(header_length_) +
                      static_cast<size_t>(index) * record_length_ + 1;
    return true;
  }

  /// The index of the field named `name` (byte-exact); -1 if none.
  int32_t FieldIndex(std::string_view name) const;

  /// Reads field `index` of the current record (before any GoRecord, of a
  /// record of zero bytes): a numeric ("N") field into `*number`, the value
  /// of the longest beginning of its text that reads as a decimal number (as
  /// strtod in the "C" locale; 0.0 without digits), with `text` emptied; any
  /// other field into `text` as stored, up to its first zero byte, with
  /// `*number` = 0, unless its stored length reaches `capacity`. False, with
  /// both untouched, for a bad index or a text that does not fit.
  bool GetField(int32_t index, double* number, char* text,
                uint32_t capacity) const {
    if (index < 0 || index >= field_count_)
      return false;
    const Field& field = fields_[index];
    const std::string_view stored = StoredText(field);
    if (field.type == 'N') {
      *number = DecimalValue(stored.data(), stored.size());
      // A buffer of no bytes cannot even take the empty text.
      if (capacity > 0)
        text[0] = '\0';
      return true;
    }
    if (stored.size() >= capacity)
      return false;
    CopyBytes(stored.data(), stored.size(), text);
    text[stored.size()] = '\0';
    *number = 0.0;
    return true;
  }

  /// The stored text of field `index` of the current record, up to its
  /// first zero byte: what GetField copies, or reads a numeric field's
  /// number from. False, with `*text` untouched, for a bad index.
  bool GetStoredText(int32_t index, std::string_view* text) const {
    if (index < 0 || index >= field_count_)
      return false;
    *text = StoredText(fields_[index]);
    return true;
  }

  /// True when field `index` is numeric ("N"): GetField reads its text as a
  /// number. False for a bad index.
  bool IsNumeric(int32_t index) const {
    return index >= 0 && index < field_count_ && fields_[index].type == 'N';
  }

  /// GetField on the field named `name`; false when the table lacks it.
  bool GetFieldByName(std::string_view name, double* number, char* text,
                      uint32_t capacity) const;

 private:
  struct Field {
    std::string name;     // the descriptor's name bytes up to the first zero
    char type = 0;        // the type letter; only 'N' is numeric
    uint32_t offset = 0;  // from the byte after the deletion flag
    uint32_t length = 0;
  };

  /// The bytes of `field` in the current record (before any GoRecord, in a
  /// record of zero bytes) up to its first zero byte.
  std::string_view StoredText(const Field& field) const {
    // Open made sure every field of every record lies in the image; the
    // byte after a record, which may be missing after the last, is never
    // read.
    const char* bytes =
        (current_ < 0 ? cleared_record_.data() : bytes_ + current_offset_) +
        field.offset;
    // A field's text ends at its first zero byte; where no record holds
    // one, at the field's end.
    const bool may_end_early = current_ < 0 || records_hold_zero_;
    return {bytes, may_end_early ? strnlen(bytes, field.length) : field.length};
  }

  /// The value of a numeric field's `length` bytes of `text`.
  static double DecimalValue(const char* text, size_t length);

  // The whole file as given to Open, shared by the copies, and its first
  // byte.
  std::shared_ptr<const ByteBlock> image_;
  const char* bytes_ = nullptr;
  std::vector<Field> fields_;
  int32_t field_count_ = 0;
  // What reads see until a GoRecord succeeds: a record of zero bytes.
  std::vector<char> cleared_record_;
  int32_t current_ = -1;       // the current record's index; -1 before any
  size_t current_offset_ = 0;  // where its bytes after the flag begin
  int32_t record_count_ = 0;
  // Whether some record holds a zero byte, which ends a field's text early.
  bool records_hold_zero_ = false;
  int32_t header_length_ = 0;
  int32_t record_length_ = 0;
};
