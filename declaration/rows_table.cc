// The rows table: one element per person row and column, column by column.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "declaration/declaration.h"
#include "declaration/distinct_tins.h"
#include "text/text.h"

namespace {

// What a column holds, which decides how its cells are written.
enum class ColumnKind {
  kTaxNumber,   // the person's tax number; its cells are counted as distinct
  kValue,       // an amount or a code: a number, or a text as it stands
  kDate,        // a text YYYYMMDD, written DDMMYYYY; a number gives none
  kReliefCode,  // a number written with two digits at least, none when 0
};

struct IncomeColumn {
  std::string_view field;    // the DBF field
  std::string_view element;  // the XML element
  ColumnKind kind;
};

// The columns of the income table, in document order.
constexpr IncomeColumn IncomeColumns[] = {
    {"TIN", "T1RXXXXG02", ColumnKind::kTaxNumber},
    {"S_NAR", "T1RXXXXG03A", ColumnKind::kValue},
    {"S_DOX", "T1RXXXXG03", ColumnKind::kValue},
    {"S_TAXN", "T1RXXXXG04A", ColumnKind::kValue},
    {"S_TAXP", "T1RXXXXG04", ColumnKind::kValue},
    {"OZN_DOX", "T1RXXXXG05", ColumnKind::kValue},
    {"D_PRIYN", "T1RXXXXG06D", ColumnKind::kDate},
    {"D_ZVILN", "T1RXXXXG07D", ColumnKind::kDate},
    {"OZN_PILG", "T1RXXXXG08", ColumnKind::kReliefCode},
    {"OZNAKA", "T1RXXXXG09", ColumnKind::kValue},
};

// Records with a larger row number are service records, not persons.
constexpr int32_t kLargestPersonRow = 99990;
// A cell's number still equal to this after the read was not read at all.
constexpr double kUnset = -999999999.0;
// The capacity handed with every read; a field is at most 255 bytes long,
// so every text field fits.
constexpr uint32_t kReadCapacity = 512;
constexpr size_t kReadBufferSize = 600;

// A person row: its record, and what ends the opening tag of each of its
// elements: the row number (a 32-bit number takes at most 11 characters)
// and the closing quote and bracket.
struct PersonRow {
  int32_t record;
  uint8_t tag_end_size;
  char tag_end[13];
  std::string_view TagEnd() const { return {tag_end, tag_end_size}; }
};

// A cell's element text: the field's own characters, trimmed, the text of
// its number, or a text made of either. The report's characters are escaped
// when written; a number's text never needs it.
struct Cell {
  std::string_view text;
  bool is_report_text = false;
  NumberText number;
  std::string made;
};

// The cell of a column of `kind` whose field read gave `number` and the
// trimmed characters `stored`; false when the cell has no element.
bool MakeCell(ColumnKind kind, double number, std::string_view stored,
              Cell* cell) {
  if (!stored.empty()) {
    if (kind == ColumnKind::kDate) {
      // YYYYMMDD becomes DDMMYYYY; a shorter text keeps what it has.
      cell->made =
          SubText(stored, 7, 2) + SubText(stored, 5, 2) + SubText(stored, 1, 4);
      cell->text = cell->made;
    } else {
      cell->text = stored;
    }
    cell->is_report_text = true;
    return true;
  }
  // A numeric field, a blank text field or none: the number decides. A
  // whole 32-bit number is written without decimals, any other with two.
  if (kind == ColumnKind::kDate || number == kUnset)
    return false;
  const int32_t whole = TruncateToInteger(number);
  cell->number = static_cast<double>(whole) == number ? FormatInteger(whole)
                                                      : FormatMoney(number);
  cell->text = cell->number;
  cell->is_report_text = false;
  if (kind == ColumnKind::kReliefCode) {
    if (TextEquals(cell->text, "0"))
      return false;
    if (cell->text.size() < 2) {
      cell->made.assign(1, '0');
      cell->made += cell->text;
      cell->text = cell->made;
    }
  }
  return true;
}

}  // namespace

RowsSummary AppendRowsTable(Document* doc, TDbf_File* report) {
  const int32_t record_count = report->RecordCount();
  char buffer[kReadBufferSize];

  // The person rows, from every record's NP; a report without NP, or with
  // NP as text, numbers every record 0. The row number is the same in every
  // column, so it is read and written once.
  std::vector<PersonRow> person_rows;
  person_rows.reserve(record_count);
  int32_t largest_row_number = 0;
  const int32_t np_field = report->FieldIndex("NP");
  for (int32_t i = 0; i < record_count; ++i) {
    report->GoRecord(i);
    double number = 0.0;
    report->GetField(np_field, &number, buffer, kReadCapacity);
    const int32_t row_number = TruncateToInteger(number);
    if (row_number > kLargestPersonRow)
      continue;
    if (row_number > largest_row_number)
      largest_row_number = row_number;
    PersonRow& row = person_rows.emplace_back();
    row.record = i;
    const NumberText number_text = FormatInteger(row_number);
    size_t size = number_text.view().copy(row.tag_end, sizeof row.tag_end);
    size += std::string_view("\">").copy(row.tag_end + size,
                                         sizeof row.tag_end - size);
    row.tag_end_size = static_cast<uint8_t>(size);
  }

  DistinctTins distinct_tins;
  Cell cell;
  for (const IncomeColumn& column : IncomeColumns) {
    // A column the report lacks has no elements.
    const int32_t field = report->FieldIndex(column.field);
    if (field < 0)
      continue;
    if (column.kind == ColumnKind::kTaxNumber)
      distinct_tins.Reserve(person_rows.size());
    const std::string line_start =
        "\t\t<" + std::string(column.element) + " ROWNUM=\"";
    const std::string line_end = "</" + std::string(column.element) + ">";

    for (const PersonRow& row : person_rows) {
      report->GoRecord(row.record);
      double number = kUnset;
      buffer[0] = '\0';
      report->GetField(field, &number, buffer, kReadCapacity);
      if (!MakeCell(column.kind, number, TrimmedView(buffer), &cell))
        continue;
      if (column.kind == ColumnKind::kTaxNumber)
        distinct_tins.Add(cell.text);

      if (cell.is_report_text) {
        doc->Append(line_start);
        doc->Append(row.TagEnd());
        doc->AppendEscaped(cell.text);
        doc->Append(line_end);
        doc->EndLine();
      } else {
        doc->AddParts({line_start, row.TagEnd(), cell.text, line_end});
      }
    }
  }
  return {largest_row_number, distinct_tins.Count()};
}
