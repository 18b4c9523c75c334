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
// record and the totals; `change` edits the rows before the table is made,
// and a row whose PERIOD is "*" is marked deleted.
std::string Report(
    const std::function<void(std::vector<NamedCells>*)>& change = nullptr,
    const std::function<void(DbfBuilder*)>& more_fields = nullptr) {
  std::vector<NamedCells> rows = SampleReportRows();
  if (change)
    change(&rows);
  DbfBuilder table = FullReportFields();
  if (more_fields)
    more_fields(&table);
  for (NamedCells& row : rows)
    table.NamedRecord(row, row["PERIOD"] == "*" ? '*' : ' ');
  return table.Build();
}

// The layout of `image`, read as the run reads it.
DbfLayout Layout(const std::string& image) {
  DbfLayout layout;
  EXPECT_TRUE(ReadDbfLayout(image, image.size(), &layout));
  return layout;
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
              (*rows)[1]["S_NAR"] = "";
              (*rows)[3]["S_DOX"] = "2.12355E4";
              (*rows)[1]["PERIOD"] = "";
              (*rows)[1]["RIK"] = "";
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
  layout.fields.back().length += 600 - layout.record_length;
  layout.record_length = 600;
  EXPECT_EQ(CheckReportLayout(layout).kind, ReportProblem::kTooLarge);
}

TEST(CheckReportTest, TheFirstRecordOutOfShapeIsNamed) {
  const std::string null("\0", 1);
  struct Case {
    const char* what;
    std::function<void(std::vector<NamedCells>*)> change;
    ReportProblem::Kind kind;
    int64_t record;
    const char* row_number;
    const char* field;
  } cases[] = {
      {"a damaged amount",
       [](auto* rows) { (*rows)[1]["S_DOX"] = "87#5,50xyz"; },
       ReportProblem::kBadNumber, 2, "2", "S_DOX"},
      {"a zero byte inside an amount",
       [&](auto* rows) { (*rows)[0]["S_NAR"] = "12" + null + "500.00"; },
       ReportProblem::kBadNumber, 1, "1", "S_NAR"},
      {"zero bytes before a total",
       [&](auto* rows) {
         (*rows)[3]["S_DOX"] = null + null + null + "  21235.50";
       },
       ReportProblem::kBadNumber, 4, "100000", "S_DOX"},
      {"an infinite amount", [](auto* rows) { (*rows)[1]["S_TAXN"] = "1e999"; },
       ReportProblem::kNumberTooLarge, 2, "2", "S_TAXN"},
      {"an amount too long written out",
       [](auto* rows) { (*rows)[3]["S_TAXP"] = "1e300"; },
       ReportProblem::kNumberTooLarge, 4, "100000", "S_TAXP"},
      {"a damaged code", [](auto* rows) { (*rows)[1]["OZN_DOX"] = "1O1"; },
       ReportProblem::kBadNumber, 2, "2", "OZN_DOX"},
      {"a damaged period", [](auto* rows) { (*rows)[0]["PERIOD"] = "X"; },
       ReportProblem::kBadNumber, 1, "1", "PERIOD"},
      {"a blank record in the middle",
       [](auto* rows) { rows->insert(rows->begin() + 1, NamedCells()); },
       ReportProblem::kBadRowNumber, 2, "", "NP"},
      {"a blank last record", [](auto* rows) { rows->emplace_back(); },
       ReportProblem::kBadRowNumber, 5, "", "NP"},
      {"a row number with a fraction",
       [](auto* rows) { (*rows)[1]["NP"] = "1.5"; },
       ReportProblem::kBadRowNumber, 2, "1.5", "NP"},
      {"row number 0", [](auto* rows) { (*rows)[1]["NP"] = "0"; },
       ReportProblem::kBadRowNumber, 2, "0", "NP"},
      {"a negative row number", [](auto* rows) { (*rows)[1]["NP"] = "-2"; },
       ReportProblem::kBadRowNumber, 2, "-2", "NP"},
      {"a repeated row number", [](auto* rows) { (*rows)[1]["NP"] = "1"; },
       ReportProblem::kRepeatedRowNumber, 2, "1", nullptr},
      {"period 7", [](auto* rows) { (*rows)[0]["PERIOD"] = "7"; },
       ReportProblem::kBadPeriod, 1, "1", "PERIOD"},
      {"period 0", [](auto* rows) { (*rows)[0]["PERIOD"] = ""; },
       ReportProblem::kBadPeriod, 1, "1", "PERIOD"},
      {"year 13", [](auto* rows) { (*rows)[0]["RIK"] = "13"; },
       ReportProblem::kBadYear, 1, "1", "RIK"},
      {"a year with a fraction", [](auto* rows) { (*rows)[0]["RIK"] = "20.5"; },
       ReportProblem::kBadYear, 1, "1", "RIK"},
      {"a deleted person", [](auto* rows) { (*rows)[1]["PERIOD"] = "*"; },
       ReportProblem::kDeleted, 2, "2", nullptr},
      {"a deleted totals record",
       [](auto* rows) { (*rows)[3]["PERIOD"] = "*"; }, ReportProblem::kDeleted,
       4, "100000", nullptr},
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
      Check(Report([](auto* rows) { (*rows)[1]["NP"] = "1"; })).earlier_record,
      1);
}

// The report of Report() with D_PRIYN a date field and D_ZVILN a text of
// 10 bytes.
std::string ReportWithDates(
    const std::function<void(std::vector<NamedCells>*)>& change) {
  return Report(change,
                [](DbfBuilder* table) { table->Retype("D_ZVILN", 'C', 10); });
}

TEST(CheckReportTest, OnlyTheCellsTheDeclarationReadsAreJudged) {
  // A service record's amounts and codes, the totals record's codes, the
  // period of any record but the first and a field nobody reads are never
  // read: empty numbers written as asterisks, as GDAL, shapelib and R write
  // them, are no fault there.
  EXPECT_EQ(Check(Report(
                      [](auto* rows) {
                        (*rows)[2] = {{"PERIOD", "X"},
                                      {"RIK", "****"},
                                      {"NP", "99999"},
                                      {"S_NAR", "************"},
                                      {"S_DOX", "************"},
                                      {"S_TAXN", "************"},
                                      {"S_TAXP", "************"},
                                      {"OZN_DOX", "***"},
                                      {"OZN_PILG", "**"},
                                      {"OZNAKA", "*"},
                                      {"KOD", "junk"}};
                        (*rows)[3]["PERIOD"] = "X";
                        (*rows)[3]["RIK"] = "****";
                        (*rows)[3]["OZN_DOX"] = "***";
                        (*rows)[3]["OZN_PILG"] = "**";
                        (*rows)[3]["OZNAKA"] = "*";
                        (*rows)[1]["PERIOD"] = "X";
                        (*rows)[1]["RIK"] = "20l3";
                      },
                      [](DbfBuilder* table) { table->Field("KOD", 'N', 4); }))
                .kind,
            ReportProblem::kNone);
  // The same cells in a person's row, or the totals, are read.
  const struct {
    const char* what;
    std::function<void(std::vector<NamedCells>*)> change;
    int64_t record;
    const char* field;
  } read[] = {
      {"a person's code", [](auto* rows) { (*rows)[1]["OZN_PILG"] = "**"; }, 2,
       "OZN_PILG"},
      {"a person's mark", [](auto* rows) { (*rows)[0]["OZNAKA"] = "*"; }, 1,
       "OZNAKA"},
      {"a total", [](auto* rows) { (*rows)[3]["S_TAXN"] = "****"; }, 4,
       "S_TAXN"},
  };
  for (const auto& c : read) {
    const ReportProblem problem = Check(Report(c.change));
    EXPECT_EQ(problem.kind, ReportProblem::kBadNumber) << c.what;
    EXPECT_EQ(problem.record, c.record) << c.what;
    EXPECT_EQ(problem.field, c.field) << c.what;
  }
}

TEST(CheckReportTest, EachFieldReadHasTheTypesItIsReadAs) {
  // TIN text; the dates a date or text; OZN_DOX and OZNAKA a number or
  // text; OZN_PILG a number.
  const struct {
    const char* field;
    const char* good;
    const char* bad;
  } fields[] = {
      {"TIN", "C", "NFDLM"},    {"D_PRIYN", "DC", "NFL"},
      {"D_ZVILN", "DC", "NFM"}, {"OZN_DOX", "NC", "FDL"},
      {"OZNAKA", "NC", "FDL"},  {"OZN_PILG", "N", "CFD"},
  };
  for (const auto& f : fields) {
    for (const char* types : {f.good, f.bad}) {
      for (const char* type = types; *type; ++type) {
        // The fields every report has, TIN text unless it is the one
        // tried, then the one tried.
        DbfBuilder table;
        for (const char* name :
             {"PERIOD", "RIK", "NP", "S_NAR", "S_DOX", "S_TAXN", "S_TAXP"})
          table.Field(name, 'N', 8);
        if (std::string(f.field) != "TIN")
          table.Field("TIN", 'C', 10);
        table.Field(f.field, *type, 10);
        const ReportProblem problem =
            CheckReportLayout(Layout(table.Record({"3"}).Build()));
        const bool good = types == f.good;
        EXPECT_EQ(problem.kind,
                  good ? ReportProblem::kNone : ReportProblem::kFieldType)
            << f.field << " " << *type;
        if (!good) {
          EXPECT_EQ(problem.field, f.field);
          EXPECT_EQ(problem.type, *type);
        }
      }
    }
  }
}

TEST(CheckReportTest, TheFieldsFillTheRecord) {
  // Bytes the fields do not take at the record's end: no field can be
  // placed. (Fields longer than the record make no table at all.)
  for (int more : {1, 300}) {
    std::string image = Report();
    const int length = (static_cast<unsigned char>(image[10]) |
                        static_cast<unsigned char>(image[11]) << 8) +
                       more;
    PutLe16(&image, 10, static_cast<uint16_t>(length));
    // Whole records still lie within the file.
    image.append(4 * more, ' ');
    const ReportProblem problem = CheckReportLayout(Layout(image));
    EXPECT_EQ(problem.kind, ReportProblem::kFieldLengths) << more;
    EXPECT_EQ(problem.record_length, length);
    EXPECT_EQ(problem.fields_length, length - more);
  }
  // A long text before the report's fields fills it as Clipper counts.
  EXPECT_EQ(
      Check(
          Report([](auto* rows) { (*rows)[0]["NOTE"] = std::string(300, 'x'); },
                 [](DbfBuilder* table) { table->LongText("NOTE", 300); }))
          .kind,
      ReportProblem::kNone);
}

TEST(CheckReportTest, APersonsCellsAreWhatTheDeclarationNeeds) {
  const struct {
    const char* what;
    const char* field;  // of a row of ReportWithDates
    std::string text;
    ReportProblem::Kind kind;
  } cases[] = {
      // A tax number, an ID card's, a passport's (Cyrillic capitals).
      {"a tax number", "TIN", "3012345678", ReportProblem::kNone},
      {"a tax number with a leading zero", "TIN", "0312345678",
       ReportProblem::kNone},
      {"an ID card", "TIN", "123456789", ReportProblem::kNone},
      {"a blank before an ID card", "TIN", " 123456789", ReportProblem::kNone},
      {"a passport", "TIN",
       "\xCA\xC2"
       "123456",
       ReportProblem::kNone},
      {"a passport of Ukrainian letters", "TIN",
       "\xB2\xAF"
       "123456",
       ReportProblem::kNone},
      {"a passport of Ґ and Є", "TIN",
       "\xA5\xAA"
       "000001",
       ReportProblem::kNone},
      {"a blank TIN", "TIN", "", ReportProblem::kBadTaxNumber},
      {"eight digits", "TIN", "12345678", ReportProblem::kBadTaxNumber},
      {"a tax number as a float", "TIN", "2.98765E+9",
       ReportProblem::kBadTaxNumber},
      {"a blank inside", "TIN", "30123 5678", ReportProblem::kBadTaxNumber},
      {"a passport in small letters", "TIN",
       "\xEA\xE2"
       "123456",
       ReportProblem::kBadTaxNumber},
      {"a passport in Latin letters", "TIN", "KB123456",
       ReportProblem::kBadTaxNumber},
      {"a passport with a blank", "TIN",
       "\xCA\xC2"
       " 123456",
       ReportProblem::kBadTaxNumber},
      {"a passport of five digits", "TIN",
       "\xCA\xC2"
       "12345",
       ReportProblem::kBadTaxNumber},
      // An income code, numeric here.
      {"a blank income code", "OZN_DOX", "", ReportProblem::kNoIncomeCode},
      {"income code 0", "OZN_DOX", "0", ReportProblem::kNoIncomeCode},
      {"income code -0", "OZN_DOX", "-0", ReportProblem::kNoIncomeCode},
      {"income code 0.0", "OZN_DOX", "0.0", ReportProblem::kNoIncomeCode},
      {"a damaged income code", "OZN_DOX", "1O1", ReportProblem::kBadNumber},
      // Dates: a date field (D_PRIYN) and a text field (D_ZVILN).
      {"a date", "D_PRIYN", "20130715", ReportProblem::kNone},
      {"no date", "D_PRIYN", "", ReportProblem::kNone},
      {"the 29th of February of a leap year", "D_PRIYN", "20000229",
       ReportProblem::kNone},
      {"a text date", "D_ZVILN", "20130715", ReportProblem::kNone},
      {"a text date after a blank", "D_ZVILN", "  20130715",
       ReportProblem::kNone},
      {"an empty date of zeros", "D_PRIYN", "00000000",
       ReportProblem::kBadDate},
      {"the 31st of February", "D_PRIYN", "20130231", ReportProblem::kBadDate},
      {"the 29th of February of 1900", "D_PRIYN", "19000229",
       ReportProblem::kBadDate},
      {"month 13", "D_PRIYN", "20131301", ReportProblem::kBadDate},
      {"day 0", "D_PRIYN", "20130700", ReportProblem::kBadDate},
      {"a year of three digits", "D_PRIYN", "09990101",
       ReportProblem::kBadDate},
      {"seven digits", "D_PRIYN", "2013071", ReportProblem::kBadDate},
      {"a date with dashes", "D_ZVILN", "2013-07-15", ReportProblem::kBadDate},
      {"a date with points", "D_ZVILN", "15.07.2013", ReportProblem::kBadDate},
      {"a date with slashes", "D_ZVILN", "07/15/13", ReportProblem::kBadDate},
      {"a date and more", "D_ZVILN", "2013071500", ReportProblem::kBadDate},
  };
  for (const auto& c : cases) {
    const ReportProblem problem = Check(
        ReportWithDates([&](auto* rows) { (*rows)[1][c.field] = c.text; }));
    EXPECT_EQ(problem.kind, c.kind) << c.what;
    if (c.kind == ReportProblem::kNone)
      continue;
    EXPECT_EQ(problem.record, 2) << c.what;
    EXPECT_EQ(problem.row_number, "2") << c.what;
    EXPECT_EQ(problem.field, c.field) << c.what;
  }
  // A code kept as text is neither blank nor 0 either; any other text goes
  // in as it stands.
  for (const auto& [text, kind] :
       std::vector<std::pair<std::string, ReportProblem::Kind>>{
           {"", ReportProblem::kNoIncomeCode},
           {"0", ReportProblem::kNoIncomeCode},
           {" 00", ReportProblem::kNoIncomeCode},
           {"101", ReportProblem::kNone},
           {"1O1", ReportProblem::kNone}}) {
    DbfBuilder table = FullReportFields();
    table.Retype("OZN_DOX", 'C', 3)
        .NamedRecord({{"PERIOD", "3"},
                      {"RIK", "2013"},
                      {"NP", "1"},
                      {"TIN", "2987654321"},
                      {"S_NAR", "1"},
                      {"S_DOX", "1"},
                      {"S_TAXN", "1"},
                      {"S_TAXP", "1"},
                      {"OZN_DOX", text}})
        .NamedRecord({{"NP", "99999"}});
    EXPECT_EQ(Check(table.Build()).kind, kind) << '"' << text << '"';
  }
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
