#include "dbf/report_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "text/cp1251.h"
#include "text/text.h"

namespace {

// The fields the declaration reads, in the order a box names them: the
// type letters each may have, and whether every report has it (without
// one of those no declaration can be true).
struct ReportField {
  const char* name;
  std::string_view types;
  bool required;
};
constexpr ReportField kReportFields[] = {
    {"PERIOD", "N", true},    {"RIK", "N", true},
    {"NP", "N", true},        {"TIN", "C", true},
    {"S_NAR", "N", true},     {"S_DOX", "N", true},
    {"S_TAXN", "N", true},    {"S_TAXP", "N", true},
    {"OZN_DOX", "NC", false}, {"D_PRIYN", "DC", false},
    {"D_ZVILN", "DC", false}, {"OZN_PILG", "N", false},
    {"OZNAKA", "NC", false}};

// How the declaration reads a cell, and so what it must hold.
enum class CellRule {
  kNumber,      // a numeric field: blank or wholly a number that fits
  kTaxNumber,   // TIN: a tax number, an ID card's or a passport's
  kIncomeCode,  // OZN_DOX: a number or text, neither blank nor 0
  kDate,        // a date or text: blank or a calendar date YYYYMMDD
};
struct CellRead {
  const char* name;
  CellRule rule;
};
// The cells read from the first record alone.
constexpr CellRead kPeriodCells[] = {{"PERIOD", CellRule::kNumber},
                                     {"RIK", CellRule::kNumber}};
// The cells of a person's row, in the declaration's order.
constexpr CellRead kPersonCells[] = {
    {"TIN", CellRule::kTaxNumber},   {"S_NAR", CellRule::kNumber},
    {"S_DOX", CellRule::kNumber},    {"S_TAXN", CellRule::kNumber},
    {"S_TAXP", CellRule::kNumber},   {"OZN_DOX", CellRule::kIncomeCode},
    {"D_PRIYN", CellRule::kDate},    {"D_ZVILN", CellRule::kDate},
    {"OZN_PILG", CellRule::kNumber}, {"OZNAKA", CellRule::kNumber}};
// The totals, read from the last record.
constexpr CellRead kTotalsCells[] = {{"S_NAR", CellRule::kNumber},
                                     {"S_DOX", CellRule::kNumber},
                                     {"S_TAXN", CellRule::kNumber},
                                     {"S_TAXP", CellRule::kNumber}};

// The largest row number that reads as the same whole number.
constexpr double kLargestRowNumber = std::numeric_limits<int32_t>::max();
// The quarters of a year.
constexpr double kLastQuarter = 4;
// A year of four digits.
constexpr double kFirstYear = 1000, kLastYear = 9999;
// Tax numbers and ID cards are all digits; a passport's number follows its
// series of two letters.
constexpr size_t kTaxNumberDigits = 10;
constexpr size_t kIdCardDigits = 9;
constexpr size_t kPassportSeries = 2, kPassportDigits = 6;

// Far more than any report: a report has at most kLargestPersonRow person
// rows and a few service records, of a hundred or so bytes each. A table past
// either bound is refused by its header, before it is read.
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

// True when `bytes` are all blanks (or none), the common date cell: eight
// bytes at a time.
bool AllBlanks(std::string_view bytes) {
  constexpr uint64_t kBlanks = 0x2020202020202020;
  size_t i = 0;
  for (; i + sizeof kBlanks <= bytes.size(); i += sizeof kBlanks) {
    uint64_t chunk;
    std::memcpy(&chunk, bytes.data() + i, sizeof chunk);
    if (chunk != kBlanks)
      return false;
  }
  for (; i < bytes.size(); ++i)
    if (bytes[i] != ' ')
      return false;
  return true;
}

// True when `text` is `count` digits.
bool IsDigits(std::string_view text, size_t count) {
  if (text.size() != count)
    return false;
  for (char c : text)
    if (!IsDigit(c))
      return false;
  return true;
}

// A capital letter of the Ukrainian or the Russian alphabet in cp1251:
// А to Я, Ґ, Ё, Є, І, Ї.
bool IsCyrillicCapital(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 0xC0 && byte <= 0xDF) || byte == 0xA5 || byte == 0xA8 ||
         byte == 0xAA || byte == 0xB2 || byte == 0xAF;
}

// True when `text` names a person as the declaration does: a tax number of
// ten digits, an ID card's number of nine, or a passport's series of two
// capital Cyrillic letters and its number of six digits.
bool IsPersonsNumber(std::string_view text) {
  return IsDigits(text, kTaxNumberDigits) || IsDigits(text, kIdCardDigits) ||
         (text.size() == kPassportSeries + kPassportDigits &&
          IsCyrillicCapital(text[0]) && IsCyrillicCapital(text[1]) &&
          IsDigits(text.substr(kPassportSeries), kPassportDigits));
}

// True when `text` is a date of the calendar written YYYYMMDD, of a year of
// four digits.
bool IsCalendarDate(std::string_view text) {
  if (!IsDigits(text, 8))
    return false;
  const auto number = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i)
      value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  if (year < kFirstYear || month < 1 || month > 12 || day < 1)
    return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// A cell of the records to check: a field's index and name, and how it is
// read.
struct Cell {
  int32_t index;
  const char* name;
  CellRule rule;
};

// The cells of `reads` that `report` has, in that order; a number's rule
// holds only where the field is numeric (a code kept as text is read as it
// stands).
template <size_t N>
std::vector<Cell> CellsOf(const TDbf_File& report, const CellRead (&reads)[N]) {
  std::vector<Cell> cells;
  for (const CellRead& read : reads) {
    const int32_t index = report.FieldIndex(read.name);
    if (index < 0 ||
        (read.rule == CellRule::kNumber && !report.IsNumeric(index)))
      continue;
    cells.push_back({index, read.name, read.rule});
  }
  return cells;
}

// The field of kReportFields named `name`.
const ReportField& ReportFieldNamed(std::string_view name) {
  for (const ReportField& field : kReportFields)
    if (name == field.name)
      return field;
  return kReportFields[0];
}

// Sets `*problem` to one of `kind` in record `record` (from 0) of `report`,
// whose NP is field `np`, at the cell of `field` where there is one.
void SetProblem(TDbf_File* report, int32_t np, ReportProblem::Kind kind,
                int32_t record, const char* field, ReportProblem* problem) {
  report->GoRecord(record);
  problem->kind = kind;
  problem->record = int64_t{record} + 1;
  problem->row_number = std::string(Trimmed(report->Cell(np)));
  if (field) {
    problem->field = field;
    problem->text = std::string(report->Cell(report->FieldIndex(field)));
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
  for (const ReportField& required : kReportFields) {
    if (!required.required || layout.FieldIndex(required.name) >= 0)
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
  for (const ReportField& read : kReportFields) {
    const int32_t index = layout.FieldIndex(read.name);
    if (index < 0)
      continue;
    const DbfField& field = layout.fields[index];
    problem.field = read.name;
    problem.type = field.type;
    if (read.types.find(field.type) == read.types.npos) {
      problem.kind = ReportProblem::kFieldType;
      return problem;
    }
    if (read.required && field.type == 'N' && field.length == 0) {
      problem.kind = ReportProblem::kEmptyField;
      return problem;
    }
  }
  problem.field.clear();
  problem.type = 0;
  // Where the fields do not fill the record, nothing tells where each lies.
  const int64_t fields_length =
      1 + (layout.fields.empty() ? 0
                                 : int64_t{layout.fields.back().offset} +
                                       layout.fields.back().length);
  if (fields_length != layout.record_length) {
    problem.kind = ReportProblem::kFieldLengths;
    problem.record_length = layout.record_length;
    problem.fields_length = fields_length;
    return problem;
  }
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
  const std::vector<Cell> period_cells = CellsOf(*report, kPeriodCells);
  // A person's numbers are read first, then the texts (and the income
  // code's 0 once it reads as a number).
  std::vector<Cell> person_numbers;
  for (const Cell& cell : CellsOf(*report, kPersonCells))
    if (report->IsNumeric(cell.index))
      person_numbers.push_back(cell);
  const std::vector<Cell> totals_cells = CellsOf(*report, kTotalsCells);
  const int32_t np = report->FieldIndex("NP");
  const std::vector<Cell> np_cell = {{np, "NP", CellRule::kNumber}};
  const int32_t record_count = report->RecordCount();

  // The problem of `kind` in record `record`, at the cell of `field`.
  const auto fail = [&](ReportProblem::Kind kind, int32_t record,
                        const char* field) {
    SetProblem(report, np, kind, record, field, &problem);
  };
  // True when numeric field `index`, whose bytes `bytes` in the current
  // record read whole as a number or blank, reads as 0: it has no digit but
  // 0 before an exponent, or the exponent makes it vanish.
  const auto reads_zero = [&](int32_t index, std::string_view bytes) {
    bool nonzero = false, exponent = false;
    for (char c : bytes) {
      exponent = exponent || c == 'e' || c == 'E';
      nonzero = nonzero || (!exponent && c >= '1' && c <= '9');
    }
    return !nonzero || (exponent && report->Number(index) == 0.0);
  };
  // Checks that every numeric cell of `cells` in record `record`, the
  // current one, is blank or wholly a number that fits.
  const auto numbers_read = [&](int32_t record,
                                const std::vector<Cell>& cells) {
    for (const Cell& cell : cells) {
      switch (ReadNumberCell(report->Cell(cell.index))) {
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
  // What the declaration writes of text field `index` of the current
  // record: its bytes up to the first zero byte, trimmed.
  const auto text_of = [&](int32_t index) {
    const std::string_view bytes = report->Text(index);
    return AllBlanks(bytes) ? std::string_view() : TrimmedView(bytes);
  };
  const int32_t tin = report->FieldIndex("TIN");
  const int32_t income_code = report->FieldIndex("OZN_DOX");
  std::vector<Cell> dates;
  for (const char* date : {"D_PRIYN", "D_ZVILN"})
    if (report->FieldIndex(date) >= 0)
      dates.push_back({report->FieldIndex(date), date, CellRule::kDate});
  // Checks the texts of person's row `record`, the current one, whose
  // numbers numbers_read took: the tax number, the income code (of either
  // type) and the dates.
  const auto texts_read = [&](int32_t record) {
    // A tax number is never blank: no need to look for blanks first.
    if (!IsPersonsNumber(TrimmedView(report->Text(tin)))) {
      fail(ReportProblem::kBadTaxNumber, record, "TIN");
      return false;
    }
    if (income_code >= 0) {
      bool zero;
      if (report->IsNumeric(income_code)) {
        zero = reads_zero(income_code, report->Cell(income_code));
      } else {
        const std::string_view code = text_of(income_code);
        zero = code.empty() ||
               (ReadNumberCell(code) == NumberCell::kNumber &&
                std::strtod(std::string(code).c_str(), nullptr) == 0.0);
      }
      if (zero) {
        fail(ReportProblem::kNoIncomeCode, record, "OZN_DOX");
        return false;
      }
    }
    for (const Cell& date : dates) {
      const std::string_view text = text_of(date.index);
      if (!text.empty() && !IsCalendarDate(text)) {
        fail(ReportProblem::kBadDate, record, date.name);
        return false;
      }
    }
    return true;
  };
  const auto whole_within = [](double number, double low, double high) {
    return number == std::trunc(number) && number >= low && number <= high;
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
    if (i == 0 && !numbers_read(i, period_cells))
      return problem;
    if (!numbers_read(i, np_cell))
      return problem;
    row_number = report->Number(np);
    if (!whole_within(row_number, 1, kLargestRowNumber)) {
      fail(ReportProblem::kBadRowNumber, i, "NP");
      return problem;
    }
    const bool person = row_number <= kLargestPersonRow;
    if (person) {
      const size_t n = static_cast<size_t>(row_number);
      if (taken[n]) {
        for (int32_t earlier = 0; earlier < i; ++earlier) {
          report->GoRecord(earlier);
          if (report->Number(np) == row_number) {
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
      if (!whole_within(report->Number(report->FieldIndex("PERIOD")), 1,
                        kLastQuarter)) {
        fail(ReportProblem::kBadPeriod, i, "PERIOD");
        return problem;
      }
      if (!whole_within(report->Number(report->FieldIndex("RIK")), kFirstYear,
                        kLastYear)) {
        fail(ReportProblem::kBadYear, i, "RIK");
        return problem;
      }
    }
    // A person's row is read as a row, the last record for the totals;
    // nothing else of a record is read.
    if (person && (!numbers_read(i, person_numbers) || !texts_read(i)))
      return problem;
    if (i == record_count - 1 && !numbers_read(i, totals_cells))
      return problem;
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
  // A report saved from a spreadsheet is mended there: the column's format
  // decides the field's type.
  const auto in_sheet = [&](const char* format) {
    return "\r\nЕсли отчет сохранен из электронной таблицы, задайте столбцу " +
           problem.field + " " + format +
           " и сохраните таблицу снова; иначе сделайте отчет заново в учетной "
           "программе.";
  };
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
    case ReportProblem::kFieldType: {
      text = not_a_report + "Поле " + problem.field + " имеет тип " +
             Shown(std::string(1, problem.type)) + ", а в отчете 1ДФ ";
      const std::string_view types = ReportFieldNamed(problem.field).types;
      if (types == "C")
        text +=
            "оно текстовое (тип C): из числа налоговый номер выходит без "
            "ведущего нуля или с дробной частью .00." +
            in_sheet("текстовый формат");
      else if (types == "DC")
        text += "это дата (тип D) или текст ГГГГММДД (тип C)." +
                in_sheet("формат даты");
      else if (types == "NC")
        text += std::string("оно числовое (тип N) или текстовое (тип C).") +
                make_again;
      else
        text += std::string("оно числовое (тип N).") + make_again;
      break;
    }
    case ReportProblem::kEmptyField:
      text = not_a_report + "Поле " + problem.field +
             " имеет длину 0: в нем нет места для числа." + make_again;
      break;
    case ReportProblem::kFieldLengths:
      text = "Таблица DBF повреждена:\r\n" + full_path +
             "\r\nБайт в записи по заголовку: " +
             std::to_string(problem.record_length) +
             ", а поля вместе с признаком удаления занимают " +
             std::to_string(problem.fields_length) +
             ": нельзя сказать, где в записи какое поле." + make_again;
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
             "записи; таблицу из LibreOffice Calc достаточно открыть в нем и "
             "сохранить снова.";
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
             ".\r\nНомер строки NP должен быть целым числом от 1 до " +
             std::to_string(kLargestPersonRow) +
             ", а у служебных записей — больше " +
             std::to_string(kLargestPersonRow) + "." + fix;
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
             "служебной записью с итогами (NP больше " +
             std::to_string(kLargestPersonRow) + ")." + make_again;
      break;
    case ReportProblem::kBadTaxNumber:
      text = wrong_record + where() +
             ".\r\nВ поле TIN пишется налоговый номер (10 цифр), номер "
             "ID-карты (9 цифр) или серия и номер паспорта (две заглавные "
             "буквы кириллицей и 6 цифр, без пробела)." +
             fix;
      break;
    case ReportProblem::kNoIncomeCode:
      text = wrong_record + where() +
             ".\r\nПризнак дохода OZN_DOX не может быть пустым или нулем." +
             fix;
      break;
    case ReportProblem::kBadDate:
      text = wrong_record + where() +
             ".\r\nДата пишется как ГГГГММДД (например, 20130715) в поле "
             "типа дата (D) или в текстовом; если даты нет, поле остается "
             "пустым, а не 00000000." +
             fix;
      break;
  }
  return text + "\r\nДекларация не создана.";
}
