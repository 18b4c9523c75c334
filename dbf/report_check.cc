#include "dbf/report_check.h"

#include "text/cp1251.h"
#include "text/text.h"

namespace {

// The fields without which no declaration can be true: the period, the row
// numbers, the tax numbers and the four amounts.
constexpr const char* kRequiredFields[] = {
    "PERIOD", "RIK", "NP", "TIN", "S_NAR", "S_DOX", "S_TAXN", "S_TAXP"};

// The numbers read from the first record only.
constexpr const char* kFirstRecordNumbers[] = {"PERIOD", "RIK"};
// The numbers read from every record (as rows or as the totals).
constexpr const char* kRecordNumbers[] = {"NP", "S_NAR", "S_DOX", "S_TAXN",
                                          "S_TAXP"};
// Codes that a report may keep as numbers or as text.
constexpr const char* kNumericCodes[] = {"OZN_DOX", "OZN_PILG", "OZNAKA"};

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

// A cell to check: a field's index and name.
struct Cell {
  int32_t index;
  const char* name;
};

}  // namespace

bool IsWholeNumber(std::string_view text) {
  // One pass: white space, the number, white space.
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && IsSpace(text[i]))
    ++i;
  if (i == n)
    return true;
  if (text[i] == '+' || text[i] == '-')
    ++i;
  size_t digits = SkipDigits(text, &i);
  if (i < n && text[i] == '.') {
    ++i;
    digits += SkipDigits(text, &i);
  }
  if (digits == 0)
    return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
      ++i;
    if (SkipDigits(text, &i) == 0)
      return false;
  }
  while (i < n && IsSpace(text[i]))
    ++i;
  return i == n;
}

ReportProblem CheckReport(TDbf_File* report) {
  ReportProblem problem;
  for (const char* name : kRequiredFields)
    if (report->FieldIndex(name) < 0)
      problem.missing_fields.push_back(name);
  if (!problem.missing_fields.empty()) {
    problem.kind = ReportProblem::kMissingFields;
    return problem;
  }
  if (report->RecordCount() <= 0) {
    problem.kind = ReportProblem::kNoRecords;
    return problem;
  }

  // Only a numeric field's cells are read as numbers; any other field's go
  // into the declaration as they stand.
  std::vector<Cell> first_record, every_record;
  const auto add_if_numeric = [&](const char* name, std::vector<Cell>* cells) {
    const int32_t index = report->FieldIndex(name);
    if (report->IsNumeric(index))
      cells->push_back({index, name});
  };
  for (const char* name : kFirstRecordNumbers)
    add_if_numeric(name, &first_record);
  for (const char* name : kRecordNumbers)
    add_if_numeric(name, &every_record);
  for (const char* name : kNumericCodes)
    add_if_numeric(name, &every_record);
  const int32_t np = report->FieldIndex("NP");

  // Finds the first cell of `cells` in the current record `record` whose
  // text is no number; false when there is none.
  const auto find_bad = [&](int32_t record, const std::vector<Cell>& cells) {
    for (const Cell& cell : cells) {
      std::string_view text;
      report->GetStoredText(cell.index, &text);
      if (IsWholeNumber(text))
        continue;
      std::string_view row_number;
      report->GetStoredText(np, &row_number);
      problem.kind = ReportProblem::kBadNumber;
      problem.record = int64_t{record} + 1;
      problem.row_number = TrimText(row_number);
      problem.field = cell.name;
      problem.text = std::string(text);
      return true;
    }
    return false;
  };
  report->GoRecord(0);
  if (find_bad(0, first_record))
    return problem;
  for (int32_t i = 0; i < report->RecordCount(); ++i) {
    report->GoRecord(i);
    if (find_bad(i, every_record))
      return problem;
  }
  return problem;
}

std::string ReportProblemText(const std::string& full_path,
                              const ReportProblem& problem) {
  std::string text;
  switch (problem.kind) {
    case ReportProblem::kNone:
      return text;
    case ReportProblem::kMissingFields: {
      text = "Файл не является отчетом 1ДФ:\r\n" + full_path + "\r\n";
      text += problem.missing_fields.size() == 1 ? "В таблице нет поля "
                                                 : "В таблице нет полей ";
      for (size_t i = 0; i < problem.missing_fields.size(); ++i)
        text += (i ? ", " : "") + problem.missing_fields[i];
      text += ".";
      break;
    }
    case ReportProblem::kNoRecords:
      text = "В отчете нет ни одной записи:\r\n" + full_path;
      break;
    case ReportProblem::kBadNumber:
      text = "В отчете испорчено число:\r\n" + full_path + "\r\nЗапись " +
             std::to_string(problem.record);
      if (!problem.row_number.empty())
        text += " (NP " + Cp1251ToUtf8(problem.row_number) + ")";
      text += ", поле " + problem.field + ": «" + Cp1251ToUtf8(problem.text) +
              "».\r\nИсправьте отчет в учетной программе.";
      break;
  }
  return text + "\r\nДекларация не создана.";
}
