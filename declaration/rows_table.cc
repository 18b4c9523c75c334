// The rows table: one element per person row and column, column by column.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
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
    {"TIN", "T1RXXXXG02"},      {"S_NAR", "T1RXXXXG03A"},
    {"S_DOX", "T1RXXXXG03"},    {"S_TAXN", "T1RXXXXG04A"},
    {"S_TAXP", "T1RXXXXG04"},   {"OZN_DOX", "T1RXXXXG05"},
    {"D_PRIYN", "T1RXXXXG06D"}, {"D_ZVILN", "T1RXXXXG07D"},
    {"OZN_PILG", "T1RXXXXG08"}, {"OZNAKA", "T1RXXXXG09"},
};

// Records with a larger row number are service records, not persons.
constexpr int32_t kLargestPersonRow = 99990;
// A number equal to this is taken as absent.
constexpr double kUnset = -999999999.0;
constexpr int64_t kUnsetWhole = -999999999;
// Room for any number's text: the largest double has 309 digits.
constexpr size_t kNumberTextSize = 320;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A numeric field's text of the common plain form: blanks, an optional sign,
// at most 13 digits before an optional point and at most 2 after it, and
// nothing more. Its value then lies below 10^13, where the nearest double is
// closer to it than a tenth of a cent: that double is whole exactly when the
// text is, and written with two decimals it gives back the text's digits.
struct PlainDecimal {
  bool negative = false;
  std::string_view whole;  // the digits before the point, without leading zeros
  std::string_view fraction;  // the 0 to 2 digits after the point
};

bool ReadPlainDecimal(std::string_view text, PlainDecimal* out) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && text[i] == ' ')
    ++i;
  out->negative = i < n && text[i] == '-';
  if (i < n && (text[i] == '-' || text[i] == '+'))
    ++i;
  const size_t digits_begin = i;
  while (i < n && text[i] == '0')
    ++i;
  size_t begin = i;
  while (i < n && IsDigit(text[i]))
    ++i;
  out->whole = text.substr(begin, i - begin);
  size_t digits = i - digits_begin;
  out->fraction = {};
  if (i < n && text[i] == '.') {
    begin = ++i;
    while (i < n && IsDigit(text[i]))
      ++i;
    out->fraction = text.substr(begin, i - begin);
    digits += out->fraction.size();
  }
  return i == n && digits > 0 && out->whole.size() <= 13 &&
         out->fraction.size() <= 2;
}

// The whole value of the plain decimal's digits before the point.
int64_t WholeValue(const PlainDecimal& decimal) {
  int64_t value = 0;
  for (char c : decimal.whole)
    value = value * 10 + (c - '0');
  return decimal.negative ? -value : value;
}

// The row number of a record whose NP field holds `text`: the number cut
// toward zero to 32 bits.
int32_t RowNumber(std::string_view text) {
  PlainDecimal decimal;
  if (ReadPlainDecimal(text, &decimal))
    return static_cast<int32_t>(static_cast<uint32_t>(WholeValue(decimal)));
  return TruncateToInteger(DecimalValue(text));
}

// Writes into `out` the cell text of a numeric field holding `text`: a whole
// 32-bit number without decimals, any other with two. Returns the text's
// length, or 0 when the number is the unset mark.
size_t NumberText(std::string_view text, char* out) {
  PlainDecimal decimal;
  if (ReadPlainDecimal(text, &decimal)) {
    const int64_t whole = WholeValue(decimal);
    const bool is_whole =
        decimal.fraction.find_first_not_of('0') == std::string_view::npos;
    if (is_whole && whole >= INT32_MIN && whole <= INT32_MAX) {
      if (whole == kUnsetWhole)
        return 0;
      return std::to_chars(out, out + kNumberTextSize, whole).ptr - out;
    }
    // Built from the digits: the same text as FormatMoney of the value.
    char* p = out;
    if (decimal.negative)
      *p++ = '-';
    if (decimal.whole.empty())
      *p++ = '0';
    p = std::copy(decimal.whole.begin(), decimal.whole.end(), p);
    *p++ = '.';
    p = std::copy(decimal.fraction.begin(), decimal.fraction.end(), p);
    for (size_t i = decimal.fraction.size(); i < 2; ++i)
      *p++ = '0';
    return p - out;
  }

  const double number = DecimalValue(text);
  if (number == kUnset)
    return 0;
  const int32_t whole = TruncateToInteger(number);
  const std::string written = static_cast<double>(whole) == number
                                  ? FormatInteger(whole)
                                  : FormatMoney(number);
  return std::copy(written.begin(), written.end(), out) - out;
}

// Copies `text` to `out`; returns the end of the copy.
char* Copy(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Copies `text` to `out` as XML character data, in at most 5 bytes for each
// character: the characters that would end or open markup escaped, line
// breaks as character references (a raw one would also break the file's
// CR LF lines), and the control characters XML cannot hold at all as "?",
// like the byte 0x98, which stands for no character in code page 1251 and
// makes strict readers refuse the file. Returns the end of the copy.
char* CopyEscaped(std::string_view text, char* out) {
  for (const char c : text) {
    if (c == '&')
      out = Copy("&amp;", out);
    else if (c == '<')
      out = Copy("&lt;", out);
    else if (c == '>')
      out = Copy("&gt;", out);
    else if (c == '\r')
      out = Copy("&#13;", out);
    else if (c == '\n')
      out = Copy("&#10;", out);
    else if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') ||
             static_cast<unsigned char>(c) == 0x98)
      *out++ = '?';
    else
      *out++ = c;
  }
  return out;
}

// `count` characters of `text` from the 0-based `from`, fewer at its end.
std::string_view Piece(std::string_view text, size_t from, size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string_view();
}

}  // namespace

RowsSummary AppendRowsTable(Document* doc, TDbf_File* report) {
  const int32_t record_count = report->RecordCount();

  // The row number of every record, from its NP; a report without NP, or
  // with NP as text, numbers every record 0. It is the same in every column,
  // so it is read once.
  std::vector<int32_t> row_numbers(record_count);
  int32_t largest_row_number = 0;
  size_t person_rows = 0;
  const int32_t np_index = report->FieldIndex("NP");
  const bool np_numeric = report->IsNumeric(np_index);
  for (int32_t i = 0; i < record_count; ++i) {
    const int32_t row_number =
        np_numeric ? RowNumber(report->FieldText(i, np_index)) : 0;
    row_numbers[i] = row_number;
    if (row_number <= kLargestPersonRow) {
      ++person_rows;
      if (row_number > largest_row_number)
        largest_row_number = row_number;
    }
  }

  DistinctTins distinct_tins;
  char number_text[kNumberTextSize + 1];
  char date_text[8];  // a date cell as DDMMYYYY
  for (const IncomeColumn& column : IncomeColumns) {
    // A column the report lacks has no elements.
    const int32_t field_index = report->FieldIndex(column.field);
    if (field_index < 0)
      continue;
    const bool is_numeric = report->IsNumeric(field_index);
    const bool is_date =
        column.element == "T1RXXXXG06D" || column.element == "T1RXXXXG07D";
    // Date columns take text only: a numeric date field has no elements.
    if (is_date && is_numeric)
      continue;
    const bool is_relief = column.element == "T1RXXXXG08";
    const bool is_tin = column.field == "TIN";
    if (is_tin)
      distinct_tins.Reserve(person_rows);
    const std::string line_start =
        "\t\t<" + std::string(column.element) + " ROWNUM=\"";
    const std::string line_end = "</" + std::string(column.element) + ">";

    for (int32_t i = 0; i < record_count; ++i) {
      const int32_t row_number = row_numbers[i];
      if (row_number > kLargestPersonRow)
        continue;

      // A numeric field gives its number's text; a text field its trimmed
      // characters, and when they are blank the number 0.
      const std::string_view field = report->FieldText(i, field_index);
      std::string_view cell;
      bool is_number = is_numeric;
      if (!is_numeric) {
        cell = TrimmedView(field);
        if (cell.empty()) {
          if (is_date)
            continue;
          cell = "0";
          is_number = true;
        }
      } else {
        const size_t length = NumberText(field, number_text);
        if (length == 0)
          continue;
        cell = std::string_view(number_text, length);
      }
      // The relief code: none when 0, otherwise at least two digits.
      if (is_relief && is_number) {
        if (cell == "0")
          continue;
        if (cell.size() < 2) {
          const char digit = cell[0];
          number_text[0] = '0';
          number_text[1] = digit;
          cell = std::string_view(number_text, 2);
        }
      }
      if (is_tin)
        distinct_tins.Add(cell);
      if (is_date) {
        // YYYYMMDD becomes DDMMYYYY; a shorter text keeps what it has.
        char* p = date_text;
        for (std::string_view piece :
             {Piece(cell, 6, 2), Piece(cell, 4, 2), Piece(cell, 0, 4)})
          p = std::copy(piece.begin(), piece.end(), p);
        cell = std::string_view(date_text, p - date_text);
      }

      // The line, written straight into the document: the row number takes
      // at most 11 bytes, an escaped character at most 5.
      char* out = doc->Room(line_start.size() + 11 + 2 + 5 * cell.size() +
                            line_end.size());
      out = Copy(line_start, out);
      out = std::to_chars(out, out + 11, row_number).ptr;
      out = Copy("\">", out);
      out = is_number ? Copy(cell, out) : CopyEscaped(cell, out);
      out = Copy(line_end, out);
      doc->Extend(out);
      doc->EndLine();
    }
  }
  return {largest_row_number, distinct_tins.Count()};
}
