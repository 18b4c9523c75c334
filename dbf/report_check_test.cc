#include "dbf/report_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dbf/dbf_test_util.h"

namespace {

// The plain rule: the text without blanks at either end is empty, or the C
// library's reading of a decimal number takes all of it.
bool ReadsWholeByStrtod(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\n\v\f\r");
  if (begin == std::string::npos)
    return true;
  const std::string trimmed =
      text.substr(begin, text.find_last_not_of(" \t\n\v\f\r") + 1 - begin);
  char* end = nullptr;
  std::strtod(trimmed.c_str(), &end);
  return end == trimmed.c_str() + trimmed.size();
}

// Every text of up to five characters made of the pieces of a number and of
// what damages one (strtod's hexadecimal, infinity and not-a-number forms
// need letters that are left out: the reading of a table has none of them).
TEST(IsWholeNumberTest, AgreesWithTheLibrarysReadingOfDecimals) {
  const std::string alphabet = "17.-+eE ,*";
  std::vector<std::string> texts = {""};
  for (size_t length = 1, begin = 0; length <= 5; ++length) {
    const size_t end = texts.size();
    for (size_t i = begin; i < end; ++i)
      for (char c : alphabet)
        texts.push_back(texts[i] + c);
    begin = end;
  }
  for (const std::string& text : texts)
    ASSERT_EQ(IsWholeNumber(text), ReadsWholeByStrtod(text))
        << '"' << text << '"';
}

TEST(IsWholeNumberTest, DamagedAmountsAreNotNumbers) {
  for (const char* text : {"87#5,50xyz", "12,50", "*****", "1 000", "12.5.1",
                           "1e", "-", ".", "0x10", "inf", "nan", "12\x01"})
    EXPECT_FALSE(IsWholeNumber(text)) << text;
  for (const char* text : {"", "     ", "  -12.50", "+5", ".5", "5.", "1.5E2",
                           "1e-3", "\t12\r", "007"})
    EXPECT_TRUE(IsWholeNumber(text)) << text;
}

// A report with every field, two persons, a service record and the totals;
// `change` edits the builder's rows before the table is made.
std::string Report(
    const std::function<void(std::vector<std::vector<std::string>>*)>& change =
        nullptr,
    char ozn_dox_type = 'N') {
  std::vector<std::vector<std::string>> rows = {
      {"3", "2013", "1", "2987654321", "12500", "12500", "1875", "1875", "101",
       "1", "0"},
      {"3", "2013", "2", "3012345678", "8735.5", "8735.5", "1310.33", "1310.33",
       "101", "", "1"},
      {"", "", "99999", "", "", "", "", "", "", "", ""},
      {"", "", "100000", "", "21235.5", "21235.5", "3185.33", "3185.33"},
  };
  if (change)
    change(&rows);
  DbfBuilder table = ReportFields();
  table.Field("OZN_DOX", ozn_dox_type, 3)
      .Field("OZN_PILG", 'N', 2)
      .Field("OZNAKA", 'N', 1);
  for (const auto& row : rows)
    table.Record(row);
  return table.Build();
}

ReportProblem Check(const std::string& image) {
  TDbf_File report;
  EXPECT_TRUE(report.Open(image));
  return CheckReport(&report);
}

TEST(CheckReportTest, AReportWithEveryFieldAndWholeNumbersPasses) {
  EXPECT_EQ(Check(Report()).kind, ReportProblem::kNone);
  // Blank cells and exponents read as they always have.
  EXPECT_EQ(Check(Report([](auto* rows) {
              (*rows)[1][4] = "";
              (*rows)[3][5] = "2.12355E4";
            })).kind,
            ReportProblem::kNone);
}

TEST(CheckReportTest, ATableWithoutAReportsFieldsIsNoReport) {
  const char* fields[] = {"PERIOD", "RIK",   "NP",     "TIN",
                          "S_NAR",  "S_DOX", "S_TAXN", "S_TAXP"};
  for (const char* missing : fields) {
    DbfBuilder table;
    for (const char* field : fields)
      table.Field(field == std::string(missing) ? "OTHER" : field, 'N', 5);
    table.Record({"1"});
    const ReportProblem problem = Check(table.Build());
    EXPECT_EQ(problem.kind, ReportProblem::kMissingFields) << missing;
    EXPECT_EQ(problem.missing_fields, std::vector<std::string>{missing});
  }
  // A field named in lower case is not the field.
  const ReportProblem problem = Check(DbfBuilder()
                                          .Field("NAME", 'C', 20)
                                          .Field("AMOUNT", 'N', 10)
                                          .Field("period", 'N', 1)
                                          .Record({"A", "1", "3"})
                                          .Build());
  EXPECT_EQ(problem.missing_fields,
            std::vector<std::string>(std::begin(fields), std::end(fields)));
}

TEST(CheckReportTest, AReportWithoutRecordsIsRefused) {
  EXPECT_EQ(Check(Report([](auto* rows) { rows->clear(); })).kind,
            ReportProblem::kNoRecords);
}

TEST(CheckReportTest, TheFirstDamagedNumberIsNamedByRecordAndField) {
  struct Case {
    const char* what;
    size_t row, column;
    std::string text;
    int64_t record;
    const char* row_number;
    const char* field;
    char ozn_dox_type = 'N';
  } cases[] = {
      {"a row's amount", 1, 5, "87#5,50xyz", 2, "2", "S_DOX"},
      {"a comma", 0, 4, "12,50", 1, "1", "S_NAR"},
      {"asterisks", 1, 7, "*****", 2, "2", "S_TAXP"},
      {"the first record's period", 0, 0, "X", 1, "1", "PERIOD"},
      {"the first record's year", 0, 1, "2O13", 1, "1", "RIK"},
      {"the last record's total", 3, 6, "3185,33", 4, "100000", "S_TAXN"},
      {"a row number", 2, 2, "9999A", 3, "9999A", "NP"},
      {"a numeric code", 1, 8, "1O1", 2, "2", "OZN_DOX"},
      {"a relief code", 0, 9, "-", 1, "1", "OZN_PILG"},
      {"a mark", 1, 10, "*", 2, "2", "OZNAKA"},
  };
  for (const Case& c : cases) {
    const ReportProblem problem =
        Check(Report([&](auto* rows) { (*rows)[c.row][c.column] = c.text; },
                     c.ozn_dox_type));
    EXPECT_EQ(problem.kind, ReportProblem::kBadNumber) << c.what;
    EXPECT_EQ(problem.record, c.record) << c.what;
    EXPECT_EQ(problem.row_number, c.row_number) << c.what;
    EXPECT_EQ(problem.field, c.field) << c.what;
    // As stored: a numeric cell stands at the right of its field.
    EXPECT_EQ(problem.text.substr(problem.text.find_first_not_of(' ')), c.text)
        << c.what;
  }
}

TEST(CheckReportTest, OnlyCellsReadAsNumbersAreChecked) {
  // A code kept as text is written as it stands.
  EXPECT_EQ(Check(Report([](auto* rows) { (*rows)[1][8] = "1O1"; }, 'C')).kind,
            ReportProblem::kNone);
  // The period and the year are read from the first record alone.
  EXPECT_EQ(Check(Report([](auto* rows) {
              (*rows)[1][0].assign(1, '*');
              (*rows)[1][1] = "20l3";
            })).kind,
            ReportProblem::kNone);
  // The tax number is text.
  EXPECT_EQ(
      Check(Report([](auto* rows) { (*rows)[0][3] = "29876,4321"; })).kind,
      ReportProblem::kNone);
}

}  // namespace
