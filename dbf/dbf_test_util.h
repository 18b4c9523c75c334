// Making DBF table bytes in tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/report_check.h"

/// A record's cells by field name; a field not named is blank.
using NamedCells = std::map<std::string, std::string>;

/// Builds the bytes of a dBASE table from fields and records:
/// header (version 0x03, date 13-01-15, record count at 4, header length
/// 32 + 32 * fields + tail at 8, record length 1 + field lengths at 10, the
/// rest zero), one 32-byte descriptor per field (name zero-padded at 0, type
/// letter at 11, length at 16, the rest zero), the header tail, the records
/// (deletion flag, then each field's bytes) and, unless dropped, 0x1A.
class DbfBuilder {
 public:
  /// Adds a field after those added so far; the name is cut to 11 bytes (11
  /// bytes leave no zero byte in the descriptor).
  DbfBuilder& Field(std::string_view name, char type, uint8_t length);

  /// Adds a text field (C) of `length` bytes, 256 or more among them, as
  /// Clipper and python-dbf store it: the length's low byte where every
  /// field keeps its length, the high byte where a number keeps its
  /// decimals.
  DbfBuilder& LongText(std::string_view name, uint16_t length);

  /// Adds a record of `values` in field order (missing ones are blank) with
  /// deletion flag `flag`; a value is cut to its field's length and padded
  /// with blanks, on the left for types N and F, on the right for the others.
  DbfBuilder& Record(std::vector<std::string> values, char flag = ' ');

  /// Adds a record of `cells` by field name, as Record does; a name the
  /// table lacks ends the test program.
  DbfBuilder& NamedRecord(const NamedCells& cells, char flag = ' ');

  /// Gives the field named `name` another type and length; a name the table
  /// lacks ends the test program.
  DbfBuilder& Retype(std::string_view name, char type, uint16_t length);

  /// The bytes between the descriptors and the first record: 1 (0x0D, the
  /// default) or 2 (0x0D 0x00); the header length counts them.
  DbfBuilder& HeaderTail(int bytes);

  /// Whether 0x1A follows the last record (the default is yes).
  DbfBuilder& EndMark(bool present);

  /// The version byte (0x03, the default, is dBASE III's).
  DbfBuilder& Version(uint8_t version);

  /// Lays the header out as dBASE 7 does, with version 0x04: the fixed
  /// part, a language driver's name of 32 bytes and 4 reserved ones, then
  /// descriptors of 48 bytes (name of 32 bytes, type at 32, length at 33)
  /// and the terminator.
  DbfBuilder& Dbase7();

  /// The table's bytes.
  std::string Build() const;

 private:
  /// The index of the field named `name`; a name the table lacks ends the
  /// test program.
  size_t FieldNamed(std::string_view name) const;

  struct FieldSpec {
    std::string name;
    char type;
    uint16_t length;
  };
  std::vector<FieldSpec> fields_;
  struct RecordSpec {
    std::vector<std::string> values;
    char flag;
  };
  std::vector<RecordSpec> records_;
  int header_tail_ = 1;
  bool end_mark_ = true;
  uint8_t version_ = 0x03;
  bool dbase7_ = false;
};

/// Overwrites the 16-bit little-endian number at `offset` of `image`.
void PutLe16(std::string* image, size_t offset, uint16_t value);

/// Overwrites the 32-bit little-endian number at `offset` of `image`.
void PutLe32(std::string* image, size_t offset, uint32_t value);

/// `table`'s fields, then those every report has, in this order: PERIOD (N,
/// 1), RIK (N, 4), NP (N, 6), TIN (C, 10), S_NAR, S_DOX, S_TAXN and S_TAXP
/// (N, 12 each); more fields may follow.
DbfBuilder ReportFields(DbfBuilder table = DbfBuilder());

/// `table`'s fields, then all a full report's as an accounting program
/// writes them: ReportFields', then OZN_DOX (N, 3), D_PRIYN and D_ZVILN (D,
/// 8), OZN_PILG (N, 2) and OZNAKA (N, 1).
DbfBuilder FullReportFields(DbfBuilder table = DbfBuilder());

/// The records of a full report, by field name: two persons (NP 1 and 2, in
/// the third quarter of 2013), a service record (NP 99999) and the totals
/// record (NP 100000).
std::vector<NamedCells> SampleReportRows();

/// A table as another program may write it: DbfBuilder's table of one field
/// and one record, with `version`, `records`, `header_length` and
/// `record_length` then put in its header. The bytes after the header need
/// not hold what these say (a wide, a huge or a cut table).
std::string ForeignDbf(uint8_t version, uint32_t records,
                       uint16_t header_length, uint16_t record_length);

/// How a numeric cell (all of a field's bytes) reads, by the plain rule: a
/// text, then only zero bytes; the text blank or wholly strtod's decimal
/// number, whose value printed with "%f" has no more characters before its
/// point than the cell.
NumberCell PlainNumberCell(const std::string& cell);
