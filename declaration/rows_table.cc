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

// The first column of the income table.
constexpr IncomeColumn kTaxNumberColumn = {"TIN", "T1RXXXXG02",
                                           ColumnKind::kTaxNumber};
// The columns after it, in document order.
constexpr IncomeColumn kAmountAndCodeColumns[] = {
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

// The row number of the current record of `report`: its NP field
// (`np_field`) cut to an integer; 0 without NP or with NP as text.
int32_t ReadRowNumber(const TDbf_File& report, int32_t np_field,
                      char* buffer) {
  double number = 0.0;
  report.GetField(np_field, &number, buffer, kReadCapacity);
  return TruncateToInteger(number);
}

// Appends the cells of `column` of every person row, record after record:
// record i is one when row_number_of(i), its row number, is at most
// kLargestPersonRow. Hands each cell's text to `tins` where one is given.
template <typename RowNumberOf>
void AppendColumn(Document* doc, TDbf_File* report, const IncomeColumn& column,
                  RowNumberOf row_number_of, DistinctTins* tins) {
  // A column the report lacks has no elements.
  const int32_t field = report->FieldIndex(column.field);
  if (field < 0)
    return;
  const int32_t record_count = report->RecordCount();
  if (tins)
    tins->Reserve(record_count);
  const std::string line_start =
      "\t\t<" + std::string(column.element) + " ROWNUM=\"";
  const std::string line_end = "</" + std::string(column.element) + ">";

  char buffer[kReadBufferSize];
  Cell cell;
  for (int32_t i = 0; i < record_count; ++i) {
    const int32_t row_number = row_number_of(i);
    if (row_number > kLargestPersonRow)
      continue;
    report->GoRecord(i);
    double number = kUnset;
    buffer[0] = '\0';
    report->GetField(field, &number, buffer, kReadCapacity);
    if (!MakeCell(column.kind, number, TrimmedView(buffer), &cell))
      continue;
    if (tins)
      tins->Add(cell.text);

    const NumberText row_text = FormatInteger(row_number);
    if (cell.is_report_text) {
      doc->Append(line_start);
      doc->Append(row_text);
      doc->Append("\">");
      doc->AppendEscaped(cell.text);
      doc->Append(line_end);
      doc->EndLine();
    } else {
      doc->AddParts({line_start, row_text, "\">", cell.text, line_end});
    }
  }
}

}  // namespace

RowsSummary AppendRowsTable(Document* doc, TDbf_File* report) {
  const int32_t record_count = report->RecordCount();
  // A report without NP, or with NP as text, numbers every record 0.
  const int32_t np_field = report->FieldIndex("NP");
  char buffer[kReadBufferSize];
  RowsSummary summary;

  // The tax numbers first, each record's row number read on the way: the
  // set of distinct tax numbers and the row numbers the other columns share
  // are never held at once, which keeps the memory of a large report low.
  {
    DistinctTins tins;
    AppendColumn(
        doc, report, kTaxNumberColumn,
        [&](int32_t record) {
          report->GoRecord(record);
          return ReadRowNumber(*report, np_field, buffer);
        },
        &tins);
    summary.distinct_tins = tins.Count();
  }

  // Every record's row number, read once for the other columns.
  std::vector<int32_t> row_numbers(record_count);
  for (int32_t i = 0; i < record_count; ++i) {
    report->GoRecord(i);
    const int32_t row_number = ReadRowNumber(*report, np_field, buffer);
    row_numbers[i] = row_number;
    if (row_number <= kLargestPersonRow &&
        row_number > summary.largest_row_number)
      summary.largest_row_number = row_number;
  }
  for (const IncomeColumn& column : kAmountAndCodeColumns) {
    AppendColumn(
        doc, report, column,
        [&](int32_t record) { return row_numbers[record]; }, nullptr);
  }
  return summary;
}
