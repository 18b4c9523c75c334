#include "dbf/report_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "text/cp1251.h"
#include "text/text.h"

namespace {

// The fields without which no declaration can be true, in the order a box
// names them; all but TIN are read as numbers, so they must be numeric.
struct RequiredField {
  const char* name;
  bool numeric;
};
constexpr RequiredField kRequiredFields[] = {
    {"PERIOD", true}, {"RIK", true},   {"NP", true},     {"TIN", false},
    {"S_NAR", true},  {"S_DOX", true}, {"S_TAXN", true}, {"S_TAXP", true}};

// The numbers read from the first record only.
constexpr const char* kFirstRecordNumbers[] = {"PERIOD", "RIK"};
// The numbers read from every record (as rows or as the totals).
constexpr const char* kRecordNumbers[] = {"NP", "S_NAR", "S_DOX", "S_TAXN",
                                          "S_TAXP"};
// Codes that a report may keep as numbers or as text.
constexpr const char* kNumericCodes[] = {"OZN_DOX", "OZN_PILG", "OZNAKA"};

// Row numbers of persons are 1 to this; a larger one marks a service
// record, the last of which holds the totals.
constexpr double kLargestPersonRow = 99990;
// The largest row number that reads as the same whole number.
constexpr double kLargestRowNumber = std::numeric_limits<int32_t>::max();
// The quarters of a year.
constexpr double kLastQuarter = 4;
// A year of four digits.
constexpr double kFirstYear = 1000, kLastYear = 9999;

// Far more than any report: a report has at most 99,990 person rows and a
// few service records, of a hundred or so bytes each. A table past either
// bound is refused by its header, before it is read.
constexpr int64_t kMostRecords = 1000000;
constexpr int64_t kLargestTable = int64_t{512} << 20;

// The white space a number's reading passes over: blank, tab, line feed,
// vertical tab, form feed, carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number of digits at `*i` of `text`, moving `*i` past them.
size_t SkipDigits(std::string_view text, size_t* i) {
  const size_t begin = *i;
  while (*i < text.size() && IsDigit(text[*i]))
    ++*i;
  return *i - begin;
}

// True when `number`, a text that reads whole as a number, written out in
// fixed notation has at most `width` characters before its point.
bool FitsWrittenOut(std::string_view number, size_t width) {
  const double value = std::strtod(std::string(number).c_str(), nullptr);
  if (!std::isfinite(value))
    return false;
  // The largest double has 309 digits before its point.
  char digits[400];
  const int length = std::snprintf(digits, sizeof digits, "%.0f",
                                   std::trunc(std::fabs(value)));
  return static_cast<size_t>(length) + (std::signbit(value) ? 1 : 0) <= width;
}

// The name as a report spells it: blanks trimmed, letters in upper case.
std::string Canonical(std::string_view name) {
  std::string canonical(TrimmedView(name));
  for (char& c : canonical)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return canonical;
}

// The cell's bytes trimmed of blanks and zero bytes at either end.
std::string_view Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(std::string_view(" \0", 2));
  if (begin == std::string_view::npos)
    return {};
  const size_t end = text.find_last_not_of(std::string_view(" \0", 2));
  return text.substr(begin, end + 1 - begin);
}

// `text` (cp1251) in UTF-8 for a box, each control byte (a zero byte among
// them, and 0x98, which stands for no character) shown as "¤", so that
// nothing reaches a terminal raw.
std::string Shown(std::string_view text) {
  std::string visible(text);
  for (char& c : visible) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == 0x98)
      c = '\xA4';
  }
  return Cp1251ToUtf8(visible);
}

// A numeric cell of the records to check: a field's index and name.
struct Cell {
  int32_t index;
  const char* name;
};

// The cells of `names` that are numeric in `report`, in that order.
template <size_t N>
void AddNumeric(const TDbf_File& report, const char* const (&names)[N],
                std::vector<Cell>* cells) {
  for (const char* name : names) {
    const int32_t index = report.FieldIndex(name);
    if (report.IsNumeric(index))
      cells->push_back({index, name});
  }
}

}  // namespace

NumberCell ReadNumberCell(std::string_view cell) {
  // One pass: blanks, the number, blanks, zero bytes.
  const size_t n = cell.size();
  size_t i = 0;
  while (i < n && IsSpace(cell[i]))
    ++i;
  const size_t begin = i;
  bool exponent = false;
  if (i < n && cell[i] != '\0') {
    if (cell[i] == '+' || cell[i] == '-')
      ++i;
    size_t digits = SkipDigits(cell, &i);
    if (i < n && cell[i] == '.') {
      ++i;
      digits += SkipDigits(cell, &i);
    }
    if (digits == 0)
      return NumberCell::kDamaged;
    if (i < n && (cell[i] == 'e' || cell[i] == 'E')) {
      ++i;
      if (i < n && (cell[i] == '+' || cell[i] == '-'))
        ++i;
      if (SkipDigits(cell, &i) == 0)
        return NumberCell::kDamaged;
      exponent = true;
    }
  }
  const size_t end = i;
  while (i < n && IsSpace(cell[i]))
    ++i;
  while (i < n && cell[i] == '\0')
    ++i;
  if (i != n)
    return NumberCell::kDamaged;
  if (end == begin)
    return NumberCell::kBlank;
  // Without an exponent a number has no more digits than its cell.
  if (exponent && !FitsWrittenOut(cell.substr(begin, end - begin), n))
    return NumberCell::kTooLarge;
  return NumberCell::kNumber;
}

ReportProblem CheckReportLayout(const DbfLayout& layout) {
  ReportProblem problem;
  for (const RequiredField& required : kRequiredFields) {
    if (layout.FieldIndex(required.name) >= 0)
      continue;
    problem.missing_fields.push_back(required.name);
    for (const DbfField& field : layout.fields)
      if (Canonical(field.name) == required.name)
        problem.misspelt_fields.push_back(field.name);
  }
  if (!problem.missing_fields.empty()) {
    problem.kind = ReportProblem::kMissingFields;
    return problem;
  }
  for (const RequiredField& required : kRequiredFields) {
    const DbfField& field = layout.fields[layout.FieldIndex(required.name)];
    if (!required.numeric)
      continue;
    problem.field = required.name;
    problem.type = field.type;
    if (field.type != 'N') {
      problem.kind = ReportProblem::kFieldType;
      return problem;
    }
    if (field.length == 0) {
      problem.kind = ReportProblem::kEmptyField;
      return problem;
    }
  }
  problem.field.clear();
  problem.type = 0;
  if (layout.record_count <= 0) {
    problem.kind = ReportProblem::kNoRecords;
    return problem;
  }
  if (layout.record_count > kMostRecords ||
      int64_t{layout.record_count} * layout.record_length > kLargestTable) {
    problem.kind = ReportProblem::kTooLarge;
    problem.record_count = layout.record_count;
    problem.record_length = layout.record_length;
  }
  return problem;
}

ReportProblem CheckReportRecords(TDbf_File* report) {
  ReportProblem problem;
  std::vector<Cell> first_record, every_record;
  AddNumeric(*report, kFirstRecordNumbers, &first_record);
  AddNumeric(*report, kRecordNumbers, &every_record);
  AddNumeric(*report, kNumericCodes, &every_record);
  const int32_t np = report->FieldIndex("NP");
  const int32_t record_count = report->RecordCount();

  // Sets the problem of `kind` in record `record` (from 0), at the cell of
  // `field` where there is one.
  const auto fail = [&](ReportProblem::Kind kind, int32_t record,
                        const char* field) {
    report->GoRecord(record);
    problem.kind = kind;
    problem.record = int64_t{record} + 1;
    std::string_view cell;
    report->GetCell(np, &cell);
    problem.row_number = std::string(Trimmed(cell));
    if (field) {
      problem.field = field;
      report->GetCell(report->FieldIndex(field), &cell);
      problem.text = std::string(cell);
    }
  };
  // Checks that every cell of `cells` in record `record` is blank or wholly a
  // number that fits.
  const auto numbers_read = [&](int32_t record,
                                const std::vector<Cell>& cells) {
    for (const Cell& cell : cells) {
      std::string_view bytes;
      report->GetCell(cell.index, &bytes);
      switch (ReadNumberCell(bytes)) {
        case NumberCell::kBlank:
        case NumberCell::kNumber:
          continue;
        case NumberCell::kDamaged:
          fail(ReportProblem::kBadNumber, record, cell.name);
          return false;
        case NumberCell::kTooLarge:
          fail(ReportProblem::kNumberTooLarge, record, cell.name);
          return false;
      }
    }
    return true;
  };
  // The number of field `index` in the current record, as the declaration
  // reads it.
  const auto number_of = [&](int32_t index) {
    double number = 0.0;
    char no_text = 0;
    report->GetField(index, &number, &no_text, 0);
    return number;
  };
  const auto whole_within = [](double number, double low, double high) {
    return number == std::trunc(number) && number >= low && number <= high;
  };

  // The row number of the current record, whose NP cell `cell` reads whole:
  // a cell of plain digits, the common one, is read here; any other as the
  // declaration reads it.
  const auto row_number_of = [&](std::string_view cell) {
    size_t i = 0;
    while (i < cell.size() && cell[i] == ' ')
      ++i;
    const size_t begin = i;
    int64_t digits = 0;
    // Fifteen digits are exact in a double.
    while (i < cell.size() && i - begin < 15 && IsDigit(cell[i]))
      digits = digits * 10 + (cell[i++] - '0');
    if (i > begin && (i == cell.size() || cell[i] == ' ' || cell[i] == '\0'))
      return static_cast<double>(digits);
    return number_of(np);
  };

  // The person rows' numbers met so far.
  std::vector<bool> taken(static_cast<size_t>(kLargestPersonRow) + 1);
  double row_number = 0.0;
  for (int32_t i = 0; i < record_count; ++i) {
    report->GoRecord(i);
    if (report->IsDeleted()) {
      fail(ReportProblem::kDeleted, i, nullptr);
      return problem;
    }
    if (i == 0 && !numbers_read(i, first_record))
      return problem;
    if (!numbers_read(i, every_record))
      return problem;
    std::string_view np_cell;
    report->GetCell(np, &np_cell);
    row_number = row_number_of(np_cell);
    if (!whole_within(row_number, 1, kLargestRowNumber)) {
      fail(ReportProblem::kBadRowNumber, i, "NP");
      return problem;
    }
    if (row_number <= kLargestPersonRow) {
      const size_t n = static_cast<size_t>(row_number);
      if (taken[n]) {
        for (int32_t earlier = 0; earlier < i; ++earlier) {
          report->GoRecord(earlier);
          if (number_of(np) == row_number) {
            problem.earlier_record = int64_t{earlier} + 1;
            break;
          }
        }
        fail(ReportProblem::kRepeatedRowNumber, i, nullptr);
        return problem;
      }
      taken[n] = true;
    }
    if (i == 0) {
      if (!whole_within(number_of(report->FieldIndex("PERIOD")), 1,
                        kLastQuarter)) {
        fail(ReportProblem::kBadPeriod, i, "PERIOD");
        return problem;
      }
      if (!whole_within(number_of(report->FieldIndex("RIK")), kFirstYear,
                        kLastYear)) {
        fail(ReportProblem::kBadYear, i, "RIK");
        return problem;
      }
    }
  }
  // The totals come from the last record.
  if (record_count > 0 && row_number <= kLargestPersonRow)
    fail(ReportProblem::kNoTotals, record_count - 1, nullptr);
  return problem;
}

std::string ReportProblemText(const std::string& full_path,
                              const ReportProblem& problem) {
  // The record, its NP and the cell, as the first line of what is wrong.
  const auto where = [&] {
    std::string text = "Запись " + std::to_string(problem.record);
    if (!problem.row_number.empty())
      text += " (NP " + Shown(problem.row_number) + ")";
    if (!problem.field.empty())
      text += ", поле " + problem.field + ": «" + Shown(problem.text) + "»";
    return text;
  };
  const std::string not_a_report =
      "Файл не является отчетом 1ДФ:\r\n" + full_path + "\r\n";
  const std::string wrong_record =
      "В отчете неверная запись:\r\n" + full_path + "\r\n";
  const char fix[] = "\r\nИсправьте отчет в учетной программе.";
  const char make_again[] = "\r\nСделайте отчет заново в учетной программе.";
  std::string text;
  switch (problem.kind) {
    case ReportProblem::kNone:
      return text;
    case ReportProblem::kMissingFields: {
      text = not_a_report;
      text += problem.missing_fields.size() == 1 ? "В таблице нет поля "
                                                 : "В таблице нет полей ";
      for (size_t i = 0; i < problem.missing_fields.size(); ++i)
        text += (i ? ", " : "") + problem.missing_fields[i];
      text += ".";
      for (const std::string& name : problem.misspelt_fields)
        text += "\r\nПоле «" + Shown(name) +
                "» есть, но имя поля пишется заглавными буквами, без "
                "пробелов: " +
                Canonical(name) + ".";
      break;
    }
    case ReportProblem::kFieldType:
      text = not_a_report + "Поле " + problem.field + " имеет тип " +
             Shown(std::string(1, problem.type)) +
             ", а в отчете 1ДФ оно числовое (тип N)." + make_again;
      break;
    case ReportProblem::kEmptyField:
      text = not_a_report + "Поле " + problem.field +
             " имеет длину 0: в нем нет места для числа." + make_again;
      break;
    case ReportProblem::kNoRecords:
      text = "В отчете нет ни одной записи:\r\n" + full_path;
      break;
    case ReportProblem::kTooLarge:
      text = not_a_report +
             "В таблице записей: " + std::to_string(problem.record_count) +
             ", байт в записи: " + std::to_string(problem.record_length) +
             ". Отчет 1ДФ намного меньше: не больше " +
             std::to_string(kMostRecords) + " записей и " +
             std::to_string(kLargestTable >> 20) +
             " МБ.\r\nПроверьте, тот ли файл выбран.";
      break;
    case ReportProblem::kDeleted:
      text = wrong_record + where() +
             " помечена как удаленная.\r\nСделайте отчет заново в учетной "
             "программе или упакуйте таблицу, чтобы удалить помеченные "
             "записи.";
      break;
    case ReportProblem::kBadNumber:
      text = "В отчете испорчено число:\r\n" + full_path + "\r\n" + where() +
             "." + fix;
      break;
    case ReportProblem::kNumberTooLarge:
      text = "В отчете испорчено число:\r\n" + full_path + "\r\n" + where() +
             ".\r\nЧисло не помещается в поле." + fix;
      break;
    case ReportProblem::kBadRowNumber:
      text = wrong_record + where() +
             ".\r\nНомер строки NP должен быть целым числом от 1 до 99990, а "
             "у служебных записей — больше 99990." +
             fix;
      break;
    case ReportProblem::kRepeatedRowNumber:
      text = wrong_record + where() +
             ": тот же номер строки NP, что у записи " +
             std::to_string(problem.earlier_record) + "." + fix;
      break;
    case ReportProblem::kBadPeriod:
      text = wrong_record + where() +
             ".\r\nКвартал PERIOD должен быть целым числом от 1 до 4." + fix;
      break;
    case ReportProblem::kBadYear:
      text = wrong_record + where() +
             ".\r\nГод RIK должен быть целым числом из четырех цифр." + fix;
      break;
    case ReportProblem::kNoTotals:
      text = wrong_record + where() +
             " последняя, но это не итоговая запись: отчет 1ДФ кончается "
             "служебной записью с итогами (NP больше 99990)." +
             make_again;
      break;
  }
  return text + "\r\nДекларация не создана.";
}
