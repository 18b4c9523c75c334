// The rows table: one element per person row and column, column by column.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "declaration/declaration.h"
#include "declaration/distinct_tins.h"
#include "text/text.h"

namespace {

struct IncomeColumn {
  std::string_view field;    // the DBF field
  std::string_view element;  // the XML element
};

// The columns of the income table, in document order.
constexpr IncomeColumn IncomeColumns[] = {
    {"TIN", "T1RXXXXG02"},       {"S_NAR", "T1RXXXXG03A"},
    {"S_DOX", "T1RXXXXG03"},     {"S_TAXN", "T1RXXXXG04A"},
    {"S_TAXP", "T1RXXXXG04"},    {"OZN_DOX", "T1RXXXXG05"},
    {"D_PRIYN", "T1RXXXXG06D"},  {"D_ZVILN", "T1RXXXXG07D"},
    {"OZN_PILG", "T1RXXXXG08"},  {"OZNAKA", "T1RXXXXG09"},
};

// Records with a larger row number are service records, not persons.
constexpr int32_t kLargestPersonRow = 99990;
// A cell number still equal to this after its read means nothing was read.
constexpr double kUnset = -999999999.0;
constexpr uint32_t kCellCapacity = 512;

// The zero-terminated `text` without the bytes TrimText removes at its ends.
std::string_view TrimmedView(const char* text) {
  std::string_view view(text);
  while (!view.empty() && static_cast<unsigned char>(view.front()) <= 0x20)
    view.remove_prefix(1);
  while (!view.empty() && static_cast<unsigned char>(view.back()) <= 0x20)
    view.remove_suffix(1);
  return view;
}

// Appends `text` with the characters that would end or open markup escaped.
void AppendEscaped(Document* doc, std::string_view text) {
  size_t done = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '&' && c != '<' && c != '>')
      continue;
    doc->Append(text.substr(done, i - done));
    doc->Append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
    done = i + 1;
  }
  doc->Append(text.substr(done));
}

}  // namespace

RowsSummary AppendRowsTable(Document* doc, TDbf_File* report) {
  const int32_t record_count = report->RecordCount();
  char buffer[600] = {};

  // The row number of every record, from its NP; a report without NP numbers
  // every record 0. It is the same in every column, so it is read once.
  std::vector<int32_t> row_numbers(record_count);
  int32_t largest_row_number = 0;
  const int32_t np_index = report->FieldIndex("NP");
  for (int32_t i = 0; i < record_count; ++i) {
    report->GoRecord(i);
    double number = 0.0;
    report->GetField(np_index, &number, buffer, kCellCapacity);
    const int32_t row_number = TruncateToInteger(number);
    row_numbers[i] = row_number;
    if (row_number <= kLargestPersonRow && row_number > largest_row_number)
      largest_row_number = row_number;
  }

  DistinctTins distinct_tins;
  std::string number_text;  // a cell's number, written out
  std::string date_text;    // a date cell as DDMMYYYY
  for (const IncomeColumn& column : IncomeColumns) {
    // A column the report lacks has no elements.
    const int32_t field_index = report->FieldIndex(column.field);
    if (field_index < 0)
      continue;
    const bool is_date =
        column.element == "T1RXXXXG06D" || column.element == "T1RXXXXG07D";
    const bool is_relief = column.element == "T1RXXXXG08";
    const bool is_tin = column.field == "TIN";
    const std::string line_start =
        "\t\t<" + std::string(column.element) + " ROWNUM=\"";
    const std::string line_end = "</" + std::string(column.element) + ">";

    for (int32_t i = 0; i < record_count; ++i) {
      const int32_t row_number = row_numbers[i];
      if (row_number > kLargestPersonRow)
        continue;

      report->GoRecord(i);
      // A read that stores nothing leaves the number unset and the text empty.
      buffer[0] = '\0';
      double number = kUnset;
      report->GetField(field_index, &number, buffer, kCellCapacity);
      std::string_view cell = TrimmedView(buffer);
      if (cell.empty()) {
        // Date columns take text only.
        if (is_date || number == kUnset)
          continue;
        // Whole 32-bit numbers go without decimals, others with two.
        const int32_t whole = TruncateToInteger(number);
        number_text = static_cast<double>(whole) == number
                          ? FormatInteger(whole)
                          : FormatMoney(number);
        // The relief code: none when 0, otherwise at least two digits.
        if (is_relief) {
          if (number_text == "0")
            continue;
          if (number_text.size() < 2)
            number_text.insert(0, 1, '0');
        }
        cell = number_text;
      }
      if (is_tin)
        distinct_tins.Add(cell);
      if (is_date) {
        // YYYYMMDD becomes DDMMYYYY; a shorter text keeps what it has.
        date_text = SubText(cell, 7, 2);
        date_text += SubText(cell, 5, 2);
        date_text += SubText(cell, 1, 4);
        cell = date_text;
      }

      doc->Append(line_start);
      doc->Append(FormatInteger(row_number));
      doc->Append("\">");
      AppendEscaped(doc, cell);
      doc->Append(line_end);
      doc->EndLine();
    }
  }
  return {largest_row_number, distinct_tins.Count()};
}
