// A dBASE table (DBF) held in memory, read only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
};
