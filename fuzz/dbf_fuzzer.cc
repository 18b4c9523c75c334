// Opens arbitrary bytes as a DBF table and reads every field of the records
// it visits, by index and by the names the declaration reads, as its stages
// do: a field's text and all its bytes must be the stored ones, numbers
// strtod's and their amounts printf's; a common numeric text must be written
// as its number is. Whether the table has a report's shape must be what a
// plain reading of it says.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/dbf_file.h"
#include "dbf/dbf_test_util.h"
#include "dbf/report_check.h"
#include "fuzz/fuzz_util.h"
#include "text/text.h"

namespace {

// Field reads per input, to keep one input fast.
constexpr size_t kReadBudget = 4000;

// The fields the converter reads by name.
const char* const kReportFields[] = {
    "PERIOD", "RIK",     "NP",      "TIN",     "S_NAR",    "S_DOX", "S_TAXN",
    "S_TAXP", "OZN_DOX", "D_PRIYN", "D_ZVILN", "OZN_PILG", "OZNAKA"};

struct Descriptor {
  std::string name;
  char type;
  bool numeric;
  uint32_t offset;  // from the byte after the deletion flag
  uint32_t length;
};

uint32_t Le(std::string_view bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A table as the file describes it, read independently of the class.
struct Layout {
  int32_t record_count;
  int32_t header_length;
  int32_t record_length;
  std::vector<Descriptor> fields;
};

Layout ReadLayout(std::string_view image) {
  Layout layout;
  layout.record_count = static_cast<int32_t>(Le(image, 4, 4));
  layout.header_length = static_cast<int16_t>(Le(image, 8, 2));
  layout.record_length = static_cast<int16_t>(Le(image, 10, 2));
  const size_t count = (layout.header_length - 32) / 32;
  for (size_t i = 0; i < count; ++i) {
    const char* d = image.data() + 32 + 32 * i;
    if (*d == 0x0D)
      break;  // the terminator ends the fields
    layout.fields.push_back({std::string(d, strnlen(d, 11)), d[11],
                             d[11] == 'N', 0,
                             static_cast<unsigned char>(d[16])});
  }
  // Clipper's long text: a text field's decimals byte is its length's high
  // byte, where only that fills the record.
  uint32_t plain = 0, clipper = 0;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    const char* d = image.data() + 32 + 32 * i;
    plain += layout.fields[i].length;
    clipper += layout.fields[i].length +
               (d[11] == 'C' ? 256u * static_cast<unsigned char>(d[17]) : 0);
  }
  const uint32_t record = static_cast<uint32_t>(layout.record_length - 1);
  uint32_t offset = 0;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    const char* d = image.data() + 32 + 32 * i;
    if (plain != record && clipper == record && d[11] == 'C')
      layout.fields[i].length += 256u * static_cast<unsigned char>(d[17]);
    layout.fields[i].offset = offset;
    offset += layout.fields[i].length;
  }
  return layout;
}

// The stored text of `field` in record `index`: its bytes up to the first zero.
std::string StoredText(std::string_view image, const Layout& layout,
                       int32_t index, const Descriptor& field) {
  const size_t start = static_cast<size_t>(layout.header_length) +
                       static_cast<size_t>(index) * layout.record_length + 1 +
                       field.offset;
  std::string_view bytes = image.substr(start, field.length);
  return std::string(bytes.substr(0, bytes.find('\0')));
}

// strtod's value where the text is a plain decimal number (no hexadecimal,
// infinity or NaN, which the table's numbers never take).
bool PlainDecimal(const std::string& text, double* value) {
  size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos)
    return false;
  if (text[i] == '+' || text[i] == '-')
    ++i;
  if (i >= text.size() ||
      !(isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
    return false;
  if (text[i] == '0' && i + 1 < text.size() &&
      (text[i + 1] == 'x' || text[i + 1] == 'X'))
    return false;
  *value = strtod(text.c_str(), nullptr);
  return true;
}

// The bytes of `field` in record `index`, zero bytes included (all zero
// before any record is current).
std::string CellBytes(std::string_view image, const Layout& layout,
                      int32_t index, const Descriptor& field) {
  if (index < 0)
    return std::string(field.length, '\0');
  const size_t start = static_cast<size_t>(layout.header_length) +
                       static_cast<size_t>(index) * layout.record_length + 1 +
                       field.offset;
  return std::string(image.substr(start, field.length));
}

// Reads `field` (at `index`) and checks what comes back against
// `expected`, the stored text (empty before any record is current, when the
// record buffer is all zero), and `cell`, all its bytes.
void ReadField(TDbf_File& table, int32_t index, const Descriptor& field,
               const std::string& expected, const std::string& cell) {
  Check(table.Text(index) == expected, "a text differs from the stored bytes");
  Check(table.Cell(index) == cell, "a cell differs from the stored bytes");
  Check(table.IsNumeric(index) == field.numeric,
        "a field's type differs from its descriptor's");
  const double number = table.Number(index);
  if (!field.numeric) {
    Check(number == 0.0, "a text field gave a number");
    return;
  }
  Check(!std::isnan(number), "a numeric field gave NaN");
  if (std::isfinite(number)) {
    // The declaration writes such numbers as "%15.2f" trimmed does.
    char printed[400];
    snprintf(printed, sizeof printed, "%.2f", number);
    Check(FormatMoney(number) == printed, "an amount differs from printf's");
  }
  double reference;
  if (PlainDecimal(expected, &reference)) {
    const bool both_tiny =
        std::fabs(number) < 2.3e-308 && std::fabs(reference) < 2.3e-308;
    Check(number == reference || both_tiny, "a number differs from strtod's");
  } else if (expected.find_first_of("0123456789") == std::string::npos) {
    Check(number == 0.0, "a text without digits gave a number");
  }
  // A common numeric text is written as its number is.
  bool whole = false;
  char made[NumberText::kShort];
  const char* const made_end = WriteStoredDecimal(expected, &whole, made);
  if (!made_end)
    return;
  bool number_whole = false;
  const NumberText written = FormatNumber(number, &number_whole);
  Check(std::string_view(made, static_cast<size_t>(made_end - made)) ==
                written.view() &&
            whole == number_whole,
        "a common numeric text is written unlike its number");
}

// Every field of the current record by index, then those the declaration
// reads by name.
void ReadRecord(TDbf_File& table, const Layout& layout, std::string_view image,
                int32_t index) {
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    const Descriptor& field = layout.fields[i];
    const std::string expected =
        index < 0 ? std::string() : StoredText(image, layout, index, field);
    ReadField(table, static_cast<int32_t>(i), field, expected,
              CellBytes(image, layout, index, field));
  }
  for (const char* name : kReportFields) {
    const int32_t at = table.FieldIndex(name);
    Check(at < 0 || layout.fields[static_cast<size_t>(at)].name == name,
          "a field found by name has another name");
    if (at < 0)
      Check(table.Number(at) == 0.0 && table.Text(at).empty() &&
                table.Cell(at).empty(),
            "a field the table lacks was read");
  }
}

// The first field of `layout` named `name`, or null.
const Descriptor* FieldNamed(const Layout& layout, const std::string& name) {
  for (const Descriptor& field : layout.fields)
    if (field.name == name)
      return &field;
  return nullptr;
}

// The text a cell is read as: its bytes up to the first zero, without the
// blanks and control bytes at either end.
std::string ReadText(const std::string& stored) {
  size_t begin = 0, end = stored.size();
  while (begin < end && static_cast<unsigned char>(stored[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(stored[end - 1]) <= 0x20)
    --end;
  return stored.substr(begin, end - begin);
}

// A person's tax number, ID card or passport (two Cyrillic capitals of
// cp1251's Ukrainian and Russian letters, then six digits).
bool PlainPersonsNumber(const std::string& text) {
  const auto digits = [&](size_t from) {
    return text.find_first_not_of("0123456789", from) == std::string::npos;
  };
  const auto capital = [](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return (b >= 0xC0 && b <= 0xDF) || b == 0xA5 || b == 0xA8 || b == 0xAA ||
           b == 0xAF || b == 0xB2;
  };
  if (text.size() == 10 || text.size() == 9)
    return digits(0);
  return text.size() == 8 && capital(text[0]) && capital(text[1]) && digits(2);
}

// A date YYYYMMDD of the calendar, of a year of four digits.
bool PlainDate(const std::string& text) {
  if (text.size() != 8 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const std::chrono::year_month_day date{
      std::chrono::year(std::stoi(text.substr(0, 4))),
      std::chrono::month(static_cast<unsigned>(std::stoi(text.substr(4, 2)))),
      std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(6, 2))))};
  return date.ok() && date.year() >= std::chrono::year(1000);
}

// The problem a plain reading of the table finds, and its record from 1.
ReportProblem::Kind PlainShape(std::string_view image, const Layout& layout,
                               int64_t* record) {
  *record = 0;
  const char* const required[] = {"PERIOD", "RIK",   "NP",     "TIN",
                                  "S_NAR",  "S_DOX", "S_TAXN", "S_TAXP"};
  for (const char* name : required)
    if (!FieldNamed(layout, name))
      return ReportProblem::kMissingFields;
  const std::pair<const char*, std::string> types[] = {
      {"PERIOD", "N"},   {"RIK", "N"},      {"NP", "N"},
      {"TIN", "C"},      {"S_NAR", "N"},    {"S_DOX", "N"},
      {"S_TAXN", "N"},   {"S_TAXP", "N"},   {"OZN_DOX", "NC"},
      {"D_PRIYN", "DC"}, {"D_ZVILN", "DC"}, {"OZN_PILG", "N"},
      {"OZNAKA", "NC"}};
  for (const auto& [name, allowed] : types) {
    const Descriptor* field = FieldNamed(layout, name);
    if (!field)
      continue;
    if (field->type == '\0' || allowed.find(field->type) == std::string::npos)
      return ReportProblem::kFieldType;
    if (field->numeric && field->length == 0 &&
        std::find_if(std::begin(required), std::end(required),
                     [&](const char* r) { return field->name == r; }) !=
            std::end(required))
      return ReportProblem::kEmptyField;
  }
  uint32_t fields_length = 1;
  for (const Descriptor& field : layout.fields)
    fields_length += field.length;
  if (fields_length != static_cast<uint32_t>(layout.record_length))
    return ReportProblem::kFieldLengths;
  if (layout.record_count == 0)
    return ReportProblem::kNoRecords;
  if (layout.record_count > 1000000 ||
      int64_t{layout.record_count} * layout.record_length > (512 << 20))
    return ReportProblem::kTooLarge;
  const auto value_of = [&](int32_t i, const char* name) {
    return strtod(
        StoredText(image, layout, i, *FieldNamed(layout, name)).c_str(),
        nullptr);
  };
  std::vector<double> persons;
  double np = 0;
  for (int32_t i = 0; i < layout.record_count; ++i) {
    *record = int64_t{i} + 1;
    const size_t start = static_cast<size_t>(layout.header_length) +
                         static_cast<size_t>(i) * layout.record_length;
    if (image[start] == '*')
      return ReportProblem::kDeleted;
    const auto form = [&](const char* name) {
      const Descriptor& field = *FieldNamed(layout, name);
      return PlainNumberCell(
          std::string(image.substr(start + 1 + field.offset, field.length)));
    };
    // The form of each of `names` that the table has as a number.
    const auto numbers = [&](std::vector<const char*> names) {
      for (const char* name : names) {
        const Descriptor* field = FieldNamed(layout, name);
        if (!field || !field->numeric)
          continue;
        if (form(name) == NumberCell::kDamaged)
          return ReportProblem::kBadNumber;
        if (form(name) == NumberCell::kTooLarge)
          return ReportProblem::kNumberTooLarge;
      }
      return ReportProblem::kNone;
    };
    ReportProblem::Kind kind =
        i == 0 ? numbers({"PERIOD", "RIK"}) : ReportProblem::kNone;
    if (kind == ReportProblem::kNone)
      kind = numbers({"NP"});
    if (kind != ReportProblem::kNone)
      return kind;
    np = value_of(i, "NP");
    if (np != std::trunc(np) || np < 1 || np > 2147483647)
      return ReportProblem::kBadRowNumber;
    if (np <= 99990) {
      if (std::find(persons.begin(), persons.end(), np) != persons.end())
        return ReportProblem::kRepeatedRowNumber;
      persons.push_back(np);
    }
    if (i == 0) {
      const double period = value_of(0, "PERIOD");
      if (period != std::trunc(period) || period < 1 || period > 4)
        return ReportProblem::kBadPeriod;
      const double year = value_of(0, "RIK");
      if (year != std::trunc(year) || year < 1000 || year > 9999)
        return ReportProblem::kBadYear;
    }
    const auto text_of = [&](const char* name) {
      return ReadText(StoredText(image, layout, i, *FieldNamed(layout, name)));
    };
    if (np <= 99990) {
      // The numbers first, then the texts.
      kind = numbers({"S_NAR", "S_DOX", "S_TAXN", "S_TAXP", "OZN_DOX",
                      "OZN_PILG", "OZNAKA"});
      if (kind != ReportProblem::kNone)
        return kind;
      if (!PlainPersonsNumber(text_of("TIN")))
        return ReportProblem::kBadTaxNumber;
      if (const Descriptor* code = FieldNamed(layout, "OZN_DOX")) {
        const bool blank = code->numeric ? form("OZN_DOX") == NumberCell::kBlank
                                         : text_of("OZN_DOX").empty();
        const std::string text = text_of("OZN_DOX");
        const bool zero = code->numeric
                              ? value_of(i, "OZN_DOX") == 0.0
                              : PlainNumberCell(text) == NumberCell::kNumber &&
                                    strtod(text.c_str(), nullptr) == 0.0;
        if (blank || zero)
          return ReportProblem::kNoIncomeCode;
      }
      for (const char* date : {"D_PRIYN", "D_ZVILN"})
        if (FieldNamed(layout, date) && !text_of(date).empty() &&
            !PlainDate(text_of(date)))
          return ReportProblem::kBadDate;
    }
    if (i == layout.record_count - 1) {
      kind = numbers({"S_NAR", "S_DOX", "S_TAXN", "S_TAXP"});
      if (kind != ReportProblem::kNone)
        return kind;
    }
  }
  return np <= 99990 ? ReportProblem::kNoTotals : ReportProblem::kNone;
}

// The check of the table's shape against the plain reading.
void CheckShape(TDbf_File& table, std::string_view image,
                const Layout& layout) {
  ReportProblem problem = CheckReportLayout(table.Layout());
  if (problem.kind == ReportProblem::kNone)
    problem = CheckReportRecords(&table);
  int64_t record = 0;
  const ReportProblem::Kind plain = PlainShape(image, layout, &record);
  Check(problem.kind == plain, "the check differs from a plain reading");
  if (problem.record != 0)
    Check(problem.record == record,
          "the check names another record than a plain reading");
  Check(!ReportProblemText("/r.dbf", problem).empty() ||
            problem.kind == ReportProblem::kNone,
        "a problem has no text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view image = InputText(data, size);
  TDbf_File table;
  if (!table.Open(std::string(image))) {
    Check(!table.GoRecord(0), "a refused table has a record");
    Check(table.Cell(0).empty() && table.Number(0) == 0.0,
          "a refused table has a field");
    Check(table.FieldIndex("NP") == -1, "a refused table has a field name");
    return 0;
  }

  const Layout layout = ReadLayout(image);
  const int32_t count = table.RecordCount();
  Check(count >= 0, "a negative record count");
  const int32_t fields = static_cast<int32_t>(layout.fields.size());

  for (int32_t i = 0; i < fields; ++i) {
    int32_t first = i;
    for (int32_t j = 0; j < i; ++j)
      if (layout.fields[j].name == layout.fields[i].name) {
        first = j;
        break;
      }
    Check(table.FieldIndex(layout.fields[i].name) ==
              (layout.fields[i].name.empty() ? -1 : first),
          "FieldIndex does not give the first field of the name");
  }
  Check(table.FieldIndex("") == -1, "the empty name found a field");
  for (int32_t outside : {-1, fields})
    Check(table.Number(outside) == 0.0 && table.Text(outside).empty() &&
              table.Cell(outside).empty(),
          "a field outside the table was read");

  // Before any record is current every field reads from a cleared buffer.
  ReadRecord(table, layout, image, -1);

  Check(!table.GoRecord(-1) && !table.GoRecord(count),
        "a record outside the table");
  const size_t visits = std::max<size_t>(
      4, kReadBudget / std::max<size_t>(1, layout.fields.size()));
  const int32_t head = static_cast<int32_t>(std::min<size_t>(count, visits));
  for (int32_t i = 0; i < count;
       i = i + 1 < head ? i + 1 : std::max(i + 1, count - 4)) {
    Check(table.GoRecord(i), "a record inside the table was refused");
    ReadRecord(table, layout, image, i);
  }
  CheckShape(table, image, layout);
  return 0;
}
