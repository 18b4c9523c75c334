// The rows table: one element per person row and column, column by column.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/report_check.h"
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
constexpr IncomeColumn kIncomeColumns[] = {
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

// A cell that holds the number of the unset mark, as FormatNumber writes
// it, has no element.
constexpr std::string_view kUnsetText = "-999999999";
// The room of a cell's read: a blank text field as long or longer is not
// read at all, and has no element.
constexpr size_t kReadRoom = 512;

// Buffers for a cell's text where it is made rather than found in the report.
struct CellBuffers {
  char copied[NumberText::kShort];  // a number copied from its stored text
  NumberText number;                // a number written from its value
  std::string made;  // a date's reordered text, or a relief code's
};

// The text of the current record's cell of `column`, whose field is `field`:
// the report's own characters, trimmed, or a text made in `buffers`. False
// where the cell has no element.
bool CellText(const TDbf_File& report, const IncomeColumn& column,
              int32_t field, CellBuffers* buffers, std::string_view* text) {
  const std::string_view stored = report.Text(field);
  const bool numeric = report.IsNumeric(field);
  if (!numeric) {
    const std::string_view trimmed = TrimmedView(stored);
    if (!trimmed.empty()) {
      if (column.kind != ColumnKind::kDate) {
        *text = trimmed;
        return true;
      }
      // YYYYMMDD becomes DDMMYYYY; a shorter text keeps what it has.
      buffers->made = SubText(trimmed, 7, 2) + SubText(trimmed, 5, 2) +
                      SubText(trimmed, 1, 4);
      *text = buffers->made;
      return true;
    }
    if (stored.size() >= kReadRoom)
      return false;
  }
  // A numeric field, or a blank text one, which reads as 0: the number
  // decides. A date made of a number has no element.
  if (column.kind == ColumnKind::kDate)
    return false;
  // A numeric field's common text is copied, as FormatNumber would write
  // its value; any other is read as a number and written.
  bool whole = false;
  std::string_view number;
  const char* const end =
      numeric ? WriteStoredDecimal(stored, &whole, buffers->copied) : nullptr;
  if (end) {
    number = std::string_view(buffers->copied,
                              static_cast<size_t>(end - buffers->copied));
  } else {
    buffers->number = FormatNumber(report.Number(field), &whole);
    number = buffers->number.view();
  }
  if (whole && number == kUnsetText)
    return false;
  // A relief code of 0 has none, and one of a single character gets a zero
  // in front.
  if (column.kind == ColumnKind::kReliefCode) {
    if (number == "0")
      return false;
    if (number.size() == 1) {
      buffers->made = {'0', number[0]};
      number = buffers->made;
    }
  }
  *text = number;
  return true;
}

// The texts of the row numbers from 0 up to the largest, made once for all
// the columns: a row number is written on every line of its row.
class RowNumberTexts {
 public:
  /// The texts of 0..`largest`.
  explicit RowNumberTexts(int32_t largest) {
    for (int32_t n = 0; n <= largest; ++n) {
      texts_ += FormatInteger(n).view();
      ends_.push_back(static_cast<uint32_t>(texts_.size()));
    }
  }
  /// The text of `row_number`, which is at most `largest`; one below 0 is
  /// made in `buffer`.
  std::string_view Of(int32_t row_number, NumberText* buffer) const {
    if (row_number < 0) {
      *buffer = FormatInteger(row_number);
      return buffer->view();
    }
    const size_t n = static_cast<size_t>(row_number);
    const uint32_t begin = n == 0 ? 0 : ends_[n - 1];
    return std::string_view(texts_).substr(begin, ends_[n] - begin);
  }

 private:
  std::string texts_;           // one after another
  std::vector<uint32_t> ends_;  // where each ends in texts_
};

}  // namespace

RowsSummary AppendRowsTable(Document* doc, TDbf_File* report) {
  RowsSummary summary;
  const int32_t record_count = report->RecordCount();
  // Every record's row number, read once for all the columns: NP cut to an
  // integer; 0 without NP or with NP as text.
  const int32_t np_field = report->FieldIndex("NP");
  std::vector<int32_t> row_numbers(static_cast<size_t>(record_count));
  for (int32_t i = 0; i < record_count; ++i) {
    report->GoRecord(i);
    const int32_t row_number = TruncateToInteger(report->Number(np_field));
    row_numbers[static_cast<size_t>(i)] = row_number;
    if (row_number <= kLargestPersonRow &&
        row_number > summary.largest_row_number)
      summary.largest_row_number = row_number;
  }

  const RowNumberTexts row_texts(summary.largest_row_number);
  NumberText row_buffer;
  DistinctTins tins;
  CellBuffers buffers;
  for (const IncomeColumn& column : kIncomeColumns) {
    // A column the report lacks has no elements.
    const int32_t field = report->FieldIndex(column.field);
    if (field < 0)
      continue;
    const bool tax_numbers = column.kind == ColumnKind::kTaxNumber;
    const std::string start =
        "\t\t<" + std::string(column.element) + " ROWNUM=\"";
    const std::string end = "</" + std::string(column.element) + ">";
    for (int32_t i = 0; i < record_count; ++i) {
      const int32_t row_number = row_numbers[static_cast<size_t>(i)];
      if (row_number > kLargestPersonRow)
        continue;
      report->GoRecord(i);
      std::string_view text;
      if (!CellText(*report, column, field, &buffers, &text))
        continue;
      if (tax_numbers)
        tins.Add(text);
      doc->AddRowLine(start, row_texts.Of(row_number, &row_buffer), text, end);
      // Lines that can no longer be written are not made.
      if (doc->Failed())
        break;
    }
    if (doc->Failed())
      break;
  }
  summary.distinct_tins = tins.Count();
  return summary;
}
