/*
 * Collects fields, records and header settings in a DbfBuilder and turns them into table bytes
 * only in Build, so a setter called late still shapes records added earlier. The report helpers
 * fill such a builder with a report's fields and supply matching rows, while ForeignDbf builds a
 * small table and then overwrites numbers in its header. PlainNumberCell stands apart: it
 * classifies a numeric cell through strtod and printf, where ReadNumberCell scans by hand.
 */
#include "dbf/dbf_test_util.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

DbfBuilder& DbfBuilder::Field(std::string_view name, char type,
                              uint8_t length) {
  // Eleven bytes is the room before the type letter at offset 11. The cut name is the one stored,
  // so FieldNamed does not find a longer spelling.
  fields_.push_back({std::string(name.substr(0, 11)), type, length});
  return *this;
}

DbfBuilder& DbfBuilder::LongText(std::string_view name, uint16_t length) {
  fields_.push_back({std::string(name.substr(0, 11)), 'C', length});
  return *this;
}

DbfBuilder& DbfBuilder::Version(uint8_t version) {
  version_ = version;
  return *this;
}

// Replaces any version set before; a later Version call changes the byte but keeps this layout.
DbfBuilder& DbfBuilder::Dbase7() {
  dbase7_ = true;
  version_ = 0x04;
  return *this;
}

DbfBuilder& DbfBuilder::Record(std::vector<std::string> values, char flag) {
  records_.push_back({std::move(values), flag});
  return *this;
}

DbfBuilder& DbfBuilder::NamedRecord(const NamedCells& cells, char flag) {
  // Cells are placed by the fields known now. A field added later lies past the end of this row,
  // and Build leaves it blank.
  std::vector<std::string> values(fields_.size());
  for (const auto& [name, value] : cells)
    values[FieldNamed(name)] = value;
  return Record(std::move(values), flag);
}

// Records keep their values uncut until Build, so those already added follow the new length and
// alignment.
DbfBuilder& DbfBuilder::Retype(std::string_view name, char type,
                               uint16_t length) {
  FieldSpec& field = fields_[FieldNamed(name)];
  field.type = type;
  field.length = length;
  return *this;
}

size_t DbfBuilder::FieldNamed(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name == name)
      return i;
  // A string_view need not end in a zero byte, so its length is passed along.
  std::fprintf(stderr, "the table has no field %.*s\n",
               static_cast<int>(name.size()), name.data());
  std::abort();
}

DbfBuilder& DbfBuilder::HeaderTail(int bytes) {
  header_tail_ = bytes;
  return *this;
}

DbfBuilder& DbfBuilder::EndMark(bool present) {
  end_mark_ = present;
  return *this;
}

// For one N field of 5 bytes and one record, the header is 32 + 32 + 1 = 65 bytes, the record 1 +
// 5 = 6, and the end mark makes 72.
std::string DbfBuilder::Build() const {
  // Starts at 1 for the deletion flag.
  size_t record_length = 1;
  for (const FieldSpec& field : fields_)
    record_length += field.length;
  const size_t fixed = dbase7_ ? 32 + 32 + 4 : 32;
  const size_t descriptor_size = dbase7_ ? 48 : 32;
  const size_t header_length =
      fixed + descriptor_size * fields_.size() + header_tail_;

  std::string image(fixed, '\0');
  image[0] = static_cast<char>(version_);
  image[1] = 113;  // 2013
  image[2] = 1;
  image[3] = 15;
  PutLe32(&image, 4, static_cast<uint32_t>(records_.size()));
  // The header has 16 bits for each length; the casts drop anything above 65535.
  PutLe16(&image, 8, static_cast<uint16_t>(header_length));
  PutLe16(&image, 10, static_cast<uint16_t>(record_length));
  if (dbase7_)
    image.replace(32, 8, "DBWINUS0");
  for (const FieldSpec& field : fields_) {
    std::string descriptor(descriptor_size, '\0');
    descriptor.replace(0, field.name.size(), field.name);
    const size_t type_at = dbase7_ ? 32 : 11;
    descriptor[type_at] = field.type;
    // The length's low byte goes to 16 in dBASE III's layout and 33 in dBASE 7's, the high byte
    // right after it. A length of 300 is stored as 0x2C, 0x01.
    descriptor[type_at + (dbase7_ ? 1 : 5)] =
        static_cast<char>(field.length & 0xFF);
    // A text field's length past 255 goes on in the decimals byte.
    descriptor[type_at + (dbase7_ ? 2 : 6)] =
        static_cast<char>(field.length >> 8);
    image += descriptor;
  }
  image += '\x0D';
  if (header_tail_ == 2)
    image += '\0';

  for (const RecordSpec& record : records_) {
    image += record.flag;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const FieldSpec& field = fields_[i];
      std::string value = i < record.values.size() ? record.values[i] : "";
      // Cut first: with a value longer than its field, the unsigned subtraction below would wrap
      // to a huge count.
      value.resize(std::min<size_t>(value.size(), field.length));
      const std::string blanks(field.length - value.size(), ' ');
      const bool right_aligned = field.type == 'N' || field.type == 'F';
      image += right_aligned ? blanks + value : value + blanks;
    }
  }
  if (end_mark_)
    image += '\x1A';
  return image;
}

// The image must already hold both bytes; nothing here extends it or checks the offset.
void PutLe16(std::string* image, size_t offset, uint16_t value) {
  (*image)[offset] = static_cast<char>(value & 0xFF);
  (*image)[offset + 1] = static_cast<char>(value >> 8);
}

void PutLe32(std::string* image, size_t offset, uint32_t value) {
  // Low half first: 220000000 is 0x0D1CEF00 and is stored as 00 EF 1C 0D.
  PutLe16(image, offset, static_cast<uint16_t>(value & 0xFFFF));
  PutLe16(image, offset + 2, static_cast<uint16_t>(value >> 16));
}

// Works on its own copy of the builder, so fields the caller put in stay ahead of these.
DbfBuilder ReportFields(DbfBuilder table) {
  table.Field("PERIOD", 'N', 1)
      .Field("RIK", 'N', 4)
      .Field("NP", 'N', 6)
      .Field("TIN", 'C', 10)
      .Field("S_NAR", 'N', 12)
      .Field("S_DOX", 'N', 12)
      .Field("S_TAXN", 'N', 12)
      .Field("S_TAXP", 'N', 12);
  return table;
}

// The five fields added here are ones CheckReportLayout lets a report lack.
DbfBuilder FullReportFields(DbfBuilder table) {
  return ReportFields(std::move(table))
      .Field("OZN_DOX", 'N', 3)
      .Field("D_PRIYN", 'D', 8)
      .Field("D_ZVILN", 'D', 8)
      .Field("OZN_PILG", 'N', 2)
      .Field("OZNAKA", 'N', 1);
}

// The totals are the two persons' sums, such as 12500 + 8735.5 = 21235.5. They must stay last,
// because CheckReportRecords reads totals from the last record; it reads PERIOD and RIK only from
// the first.
std::vector<NamedCells> SampleReportRows() {
  return {
      {{"PERIOD", "3"},
       {"RIK", "2013"},
       {"NP", "1"},
       {"TIN", "2987654321"},
       {"S_NAR", "12500"},
       {"S_DOX", "12500"},
       {"S_TAXN", "1875"},
       {"S_TAXP", "1875"},
       {"OZN_DOX", "101"},
       {"OZN_PILG", "1"},
       {"OZNAKA", "0"}},
      {{"PERIOD", "3"},
       {"RIK", "2013"},
       {"NP", "2"},
       {"TIN", "3012345678"},
       {"S_NAR", "8735.5"},
       {"S_DOX", "8735.5"},
       {"S_TAXN", "1310.33"},
       {"S_TAXP", "1310.33"},
       {"OZN_DOX", "101"},
       {"OZNAKA", "1"}},
      {{"NP", "99999"}},
      {{"NP", "100000"},
       {"S_NAR", "21235.5"},
       {"S_DOX", "21235.5"},
       {"S_TAXN", "3185.33"},
       {"S_TAXP", "3185.33"}},
  };
}

std::string ForeignDbf(uint8_t version, uint32_t records,
                       uint16_t header_length, uint16_t record_length) {
  // This table's true header length is 65 and its record length 11; passing those leaves the
  // lengths as built. A dBASE 7 version here changes only the byte, not the descriptors.
  std::string image =
      DbfBuilder().Field("NAME", 'C', 10).Record({"Petrenko"}).Build();
  image[0] = static_cast<char>(version);
  PutLe32(&image, 4, records);
  PutLe16(&image, 8, header_length);
  PutLe16(&image, 10, record_length);
  return image;
}

NumberCell PlainNumberCell(const std::string& cell) {
  // Without a zero byte find gives npos, which min turns into the cell's size.
  const size_t zero = std::min(cell.find('\0'), cell.size());
  if (cell.find_first_not_of('\0', zero) != std::string::npos)
    return NumberCell::kDamaged;
  const std::string text = cell.substr(0, zero);
  const size_t begin = text.find_first_not_of(" \t\n\v\f\r");
  if (begin == std::string::npos)
    return NumberCell::kBlank;
  const std::string trimmed =
      text.substr(begin, text.find_last_not_of(" \t\n\v\f\r") + 1 - begin);
  // Index of the first character after a sign. A lone "+" has none and is damaged, and "-inf" is
  // refused at its "i".
  const size_t sign = trimmed[0] == '+' || trimmed[0] == '-' ? 1 : 0;
  // strtod's other forms (hexadecimal, infinity, not-a-number) are no
  // decimal number.
  if (sign >= trimmed.size() ||
      !(std::isdigit(static_cast<unsigned char>(trimmed[sign])) ||
        trimmed[sign] == '.') ||
      trimmed.find_first_of("xXpP") != std::string::npos)
    return NumberCell::kDamaged;
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  // The number must use up the whole text: "1.2.3" stops early, and "." converts nothing.
  if (end != trimmed.c_str() + trimmed.size())
    return NumberCell::kDamaged;
  if (!std::isfinite(value))
    return NumberCell::kTooLarge;
  char printed[400];
  std::snprintf(printed, sizeof printed, "%f", value);
  // The point's position counts the characters before it, a minus included. "1e5" prints as
  // 100000.000000, with the point at 6: too large for a cell of 3 bytes, but a number in one
  // padded to 6.
  return std::string(printed).find('.') <= cell.size() ? NumberCell::kNumber
                                                       : NumberCell::kTooLarge;
}
