// A dBASE table (DBF) held in memory, read only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

/// The value of a numeric field's text, as GetField gives it: the longest
/// beginning read as a decimal number (strtod in the "C" locale), 0.0 when
/// it has no digits.
double DecimalValue(std::string_view text);

/// One DBF table; the file's bytes are taken whole at Open and never written.
class TDbf_File {
 public:
  /// Takes the whole file's bytes; false when they lie outside the data
  /// model (short file, bad lengths, records or fields past their bounds).
  bool Open(std::string image);

  /// The number of records stored in the header.
  int32_t RecordCount() const;

  /// Makes record `index` (from 0) current; false and nothing changes when
  /// it is outside 0..RecordCount()-1.
  bool GoRecord(int32_t index);

  /// The index of the field named `name` (byte-exact); -1 if none.
  int32_t FieldIndex(std::string_view name) const;

  /// Reads field `index` of the current record: a numeric ("N") field into
  /// `*number` with `text` emptied; any other field into `text` as stored,
  /// with `*number` = 0, unless its stored length reaches `capacity`. False,
  /// with both untouched, for a bad index or a text that does not fit.
  bool GetField(int32_t index, double* number, char* text, uint32_t capacity);

  /// GetField on the field named `name`; false when the table lacks it.
  bool GetFieldByName(std::string_view name, double* number, char* text,
                      uint32_t capacity);

  /// The stored bytes of field `index` of record `record`, up to the first
  /// zero byte: what GetField reads after GoRecord(record), taken in place
  /// without making the record current. Empty for an index out of range.
  std::string_view FieldText(int32_t record, int32_t index) const {
    if (record < 0 || record >= record_count_ || index < 0 ||
        static_cast<size_t>(index) >= fields_.size())
      return {};
    const Field& field = fields_[index];
    // Open made sure every field of every record lies in the image.
    const char* bytes = image_.data() + header_length_ +
                        static_cast<size_t>(record) * record_length_ + 1 +
                        field.offset;
    return std::string_view(bytes, records_hold_zero_
                                       ? strnlen(bytes, field.length)
                                       : field.length);
  }

  /// True when field `index` exists and is numeric (type letter "N").
  bool IsNumeric(int32_t index) const;

 private:
  struct Field {
    std::string name;     // the descriptor's name bytes up to the first zero
    char type = 0;        // the type letter; only 'N' is numeric
    uint32_t offset = 0;  // where the field starts in record_
    uint32_t length = 0;
  };

  std::string image_;  // the whole file as given to Open
  std::vector<Field> fields_;
  // The current record's bytes after its deletion flag, plus the byte that
  // follows the record in the file (0 past the end); all zero until a
  // GoRecord succeeds.
  std::vector<char> record_;
  int32_t record_count_ = 0;
  int32_t header_length_ = 0;
  int32_t record_length_ = 0;
  bool records_hold_zero_ = false;  // whether any record has a zero byte
};
