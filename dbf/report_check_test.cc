#include "dbf/report_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dbf/dbf_test_util.h"

namespace {

// Every cell of up to five bytes made of the pieces of a number, of what
// damages one and of zero bytes (strtod's hexadecimal, infinity and
// not-a-number forms need letters that are left out: the reading of a
// table has none of them).
TEST(ReadNumberCellTest, AgreesWithThePlainRuleOnEveryShortCell) {
  const std::string alphabet("19.-+eE ,*\0", 11);
  std::vector<std::string> cells = {""};
  for (size_t length = 1, begin = 0; length <= 5; ++length) {
    const size_t end = cells.size();
    for (size_t i = begin; i < end; ++i)
      for (char c : alphabet)
        cells.push_back(cells[i] + c);
    begin = end;
  }
  for (const std::string& cell : cells)
    ASSERT_EQ(ReadNumberCell(cell), PlainNumberCell(cell))
        << '"' << cell << "\" of " << cell.size();
}

TEST(ReadNumberCellTest, WhatADamagedOrHugeAmountLooksLike) {
  const struct {
    std::string cell;
    NumberCell form;
  } cases[] = {
      {"87#5,50xyz", NumberCell::kDamaged},
      {"       12,50", NumberCell::kDamaged},
      {"************", NumberCell::kDamaged},
      {std::string("   12\0"
                   "500.00",
                   12),
       NumberCell::kDamaged},
      {std::string("\0\0\0  21235.50", 13), NumberCell::kDamaged},
      {std::string("  \x1B[2J  1.00", 12), NumberCell::kDamaged},
      {"       1e999", NumberCell::kTooLarge},
      {"       1e300", NumberCell::kTooLarge},
      {"      1e10", NumberCell::kTooLarge},
      {"    12500.00", NumberCell::kNumber},
      {"        1e10", NumberCell::kNumber},
      {"  -1.23456E2", NumberCell::kNumber},
      {std::string("12500.00\0\0\0\0", 12), NumberCell::kNumber},
      {std::string(12, '\0'), NumberCell::kBlank},
      {std::string(12, ' '), NumberCell::kBlank},
      {"", NumberCell::kBlank},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadNumberCell(c.cell), c.form) << c.cell;
}

// A report as an accounting program writes it: two persons, a service
// record and the totals; `change` edits the rows before the table is made.
std::string Report(
    const std::function<void(std::vector<std::vector<std::string>>*)>& change =
        nullptr,
    const std::function<void(DbfBuilder*)>& more_fields = nullptr) {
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
  table.Field("OZN_DOX", 'N', 3)
      .Field("OZN_PILG", 'N', 2)
      .Field("OZNAKA", 'N', 1);
  if (more_fields)
    more_fields(&table);
  for (const auto& row : rows)
    table.Record(row, !row.empty() && row[0] == "*" ? '*' : ' ');
  return table.Build();
}

// The first problem of `image`: what its header tells, then its records.
ReportProblem Check(const std::string& image) {
  DbfLayout layout;
  EXPECT_TRUE(ReadDbfLayout(image, image.size(), &layout));
  ReportProblem problem = CheckReportLayout(layout);
  if (problem.kind != ReportProblem::kNone)
    return problem;
  TDbf_File report;
  EXPECT_TRUE(report.Open(image));
  return CheckReportRecords(&report);
}

TEST(CheckReportTest, AReportOfTheShapeConverts) {
  EXPECT_EQ(Check(Report()).kind, ReportProblem::kNone);
  // Blank cells, exponents that fit, a code kept as text, and a period and
  // year that only the first record gives.
  EXPECT_EQ(Check(Report([](auto* rows) {
              (*rows)[1][4] = "";
              (*rows)[3][5] = "2.12355E4";
              (*rows)[1][0] = "";
              (*rows)[1][1] = "";
            })).kind,
            ReportProblem::kNone);
  // Fields of no use to the declaration may have any type.
  EXPECT_EQ(Check(Report(nullptr,
                         [](DbfBuilder* table) {
                           table->Field("KOD", 'F', 0).Field("NOTE", 'M', 10);
                         }))
                .kind,
            ReportProblem::kNone);
}

TEST(CheckReportTest, TheHeaderTellsATableThatIsNoReport) {
  // A field missing, one in lower case, one padded with a blank.
  ReportProblem problem = Check(DbfBuilder()
                                    .Field("period", 'N', 1)
                                    .Field(" RIK", 'N', 4)
                                    .Field("AMOUNT", 'N', 10)
                                    .Record({"3", "2013", "1"})
                                    .Build());
  EXPECT_EQ(problem.kind, ReportProblem::kMissingFields);
  EXPECT_EQ(problem.missing_fields,
            (std::vector<std::string>{"PERIOD", "RIK", "NP", "TIN", "S_NAR",
                                      "S_DOX", "S_TAXN", "S_TAXP"}));
  EXPECT_EQ(problem.misspelt_fields,
            (std::vector<std::string>{"period", " RIK"}));
  EXPECT_NE(ReportProblemText("/r.dbf", problem)
                .find("Поле «period» есть, но имя поля пишется заглавными "
                      "буквами, без пробелов: PERIOD."),
            std::string::npos);

  // Each field read as a number, of every other type and of no width.
  for (const char* name :
       {"PERIOD", "RIK", "NP", "S_NAR", "S_DOX", "S_TAXN", "S_TAXP"}) {
    for (char type : {'C', 'F', 'D', 'L', 'M', 'I', 'B', 'Y', 'T', '@', '+',
                      '0', 'O', 'n', '\0'}) {
      DbfBuilder table;
      for (const char* field :
           {"PERIOD", "RIK", "NP", "TIN", "S_NAR", "S_DOX", "S_TAXN", "S_TAXP"})
        table.Field(field,
                    field == std::string(name)    ? type
                    : field == std::string("TIN") ? 'C'
                                                  : 'N',
                    8);
      problem = Check(table.Record({"3"}).Build());
      EXPECT_EQ(problem.kind, ReportProblem::kFieldType) << name << type;
      EXPECT_EQ(problem.field, name);
      EXPECT_EQ(problem.type, type);
    }
    DbfBuilder table;
    for (const char* field :
         {"PERIOD", "RIK", "NP", "TIN", "S_NAR", "S_DOX", "S_TAXN", "S_TAXP"})
      table.Field(field, field == std::string("TIN") ? 'C' : 'N',
                  field == std::string(name) ? 0 : 8);
    problem = Check(table.Record({"3"}).Build());
    EXPECT_EQ(problem.kind, ReportProblem::kEmptyField) << name;
    EXPECT_EQ(problem.field, name);
  }

  EXPECT_EQ(Check(Report([](auto* rows) { rows->clear(); })).kind,
            ReportProblem::kNoRecords);

  // Far more records than a report has, or far more bytes, whatever the
  // file holds: the header alone refuses it.
  DbfLayout layout;
  const std::string report = Report();
  ASSERT_TRUE(ReadDbfLayout(report, report.size(), &layout));
  layout.record_count = 1000001;
  EXPECT_EQ(CheckReportLayout(layout).kind, ReportProblem::kTooLarge);
  layout.record_count = 1000000;
  EXPECT_EQ(CheckReportLayout(layout).kind, ReportProblem::kNone);
  layout.record_length = 600;
  EXPECT_EQ(CheckReportLayout(layout).kind, ReportProblem::kTooLarge);
}

TEST(CheckReportTest, TheFirstRecordOutOfShapeIsNamed) {
  const std::string null("\0", 1);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::vector<std::string>>*)> change;
    ReportProblem::Kind kind;
    int64_t record;
    const char* row_number;
    const char* field;
  } cases[] = {
      {"a damaged amount", [](auto* rows) { (*rows)[1][5] = "87#5,50xyz"; },
       ReportProblem::kBadNumber, 2, "2", "S_DOX"},
      {"a zero byte inside an amount",
       [&](auto* rows) { (*rows)[0][4] = "12" + null + "500.00"; },
       ReportProblem::kBadNumber, 1, "1", "S_NAR"},
      {"zero bytes before a total",
       [&](auto* rows) { (*rows)[3][5] = null + null + null + "  21235.50"; },
       ReportProblem::kBadNumber, 4, "100000", "S_DOX"},
      {"an infinite amount", [](auto* rows) { (*rows)[1][6] = "1e999"; },
       ReportProblem::kNumberTooLarge, 2, "2", "S_TAXN"},
      {"an amount too long written out",
       [](auto* rows) { (*rows)[3][7] = "1e300"; },
       ReportProblem::kNumberTooLarge, 4, "100000", "S_TAXP"},
      {"a damaged code", [](auto* rows) { (*rows)[1][8] = "1O1"; },
       ReportProblem::kBadNumber, 2, "2", "OZN_DOX"},
      {"a damaged period", [](auto* rows) { (*rows)[0][0] = "X"; },
       ReportProblem::kBadNumber, 1, "1", "PERIOD"},
      {"a blank record in the middle",
       [](auto* rows) { rows->insert(rows->begin() + 1, {""}); },
       ReportProblem::kBadRowNumber, 2, "", "NP"},
      {"a blank last record", [](auto* rows) { rows->push_back({""}); },
       ReportProblem::kBadRowNumber, 5, "", "NP"},
      {"a row number with a fraction",
       [](auto* rows) { (*rows)[1][2] = "1.5"; }, ReportProblem::kBadRowNumber,
       2, "1.5", "NP"},
      {"row number 0", [](auto* rows) { (*rows)[1][2] = "0"; },
       ReportProblem::kBadRowNumber, 2, "0", "NP"},
      {"a negative row number", [](auto* rows) { (*rows)[1][2] = "-2"; },
       ReportProblem::kBadRowNumber, 2, "-2", "NP"},
      {"a repeated row number", [](auto* rows) { (*rows)[1][2] = "1"; },
       ReportProblem::kRepeatedRowNumber, 2, "1", nullptr},
      {"period 7", [](auto* rows) { (*rows)[0][0] = "7"; },
       ReportProblem::kBadPeriod, 1, "1", "PERIOD"},
      {"period 0", [](auto* rows) { (*rows)[0][0] = ""; },
       ReportProblem::kBadPeriod, 1, "1", "PERIOD"},
      {"year 13", [](auto* rows) { (*rows)[0][1] = "13"; },
       ReportProblem::kBadYear, 1, "1", "RIK"},
      {"a year with a fraction", [](auto* rows) { (*rows)[0][1] = "20.5"; },
       ReportProblem::kBadYear, 1, "1", "RIK"},
      {"a deleted person", [](auto* rows) { (*rows)[1][0] = "*"; },
       ReportProblem::kDeleted, 2, "2", nullptr},
      {"a deleted totals record", [](auto* rows) { (*rows)[3][0] = "*"; },
       ReportProblem::kDeleted, 4, "100000", nullptr},
      {"no totals record", [](auto* rows) { rows->resize(2); },
       ReportProblem::kNoTotals, 2, "2", nullptr},
  };
  for (const Case& c : cases) {
    const ReportProblem problem = Check(Report(c.change));
    EXPECT_EQ(problem.kind, c.kind) << c.what;
    EXPECT_EQ(problem.record, c.record) << c.what;
    EXPECT_EQ(problem.row_number, c.row_number) << c.what;
    EXPECT_EQ(problem.field, c.field ? c.field : "") << c.what;
  }
  // The repeated number names the record that had it first.
  EXPECT_EQ(
      Check(Report([](auto* rows) { (*rows)[1][2] = "1"; })).earlier_record, 1);
}

TEST(CheckReportTest, ABoxShowsControlBytesAsAMark) {
  ReportProblem problem;
  problem.kind = ReportProblem::kBadNumber;
  problem.record = 2;
  problem.row_number = "2";
  problem.field = "S_DOX";
  problem.text = std::string(
      "  \x1B[2J\x07\0"
      "1",
      9);
  EXPECT_EQ(ReportProblemText("/r.dbf", problem),
            "В отчете испорчено число:\r\n/r.dbf\r\nЗапись 2 (NP 2), поле "
            "S_DOX: «  ¤[2J¤¤1».\r\nИсправьте отчет в учетной "
            "программе.\r\nДекларация не создана.");
}

}  // namespace
