#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/dbf_test_util.h"
#include "declaration/declaration.h"
#include "platform/fake_platform.h"
#include "testing/test.h"
#include "text/text.h"

namespace {

// A report of many records with cells of every kind: texts to escape,
// numbers stored in the common form and in others, blank fields, dates,
// relief codes, service records and row numbers past the record count; in
// every second run of 4096 records S_DOX's cells are long texts that are
// all escapes. The field named `without`, if any, is left out.
std::string ReportOfManySteps(int records, std::string_view without = "") {
  const struct {
    const char* name;
    char type;
    uint8_t length;
  } kFields[] = {{"NP", 'N', 6},     {"TIN", 'C', 10},    {"S_NAR", 'N', 12},
                 {"S_DOX", 'C', 40}, {"D_PRIYN", 'C', 8}, {"OZN_PILG", 'N', 2},
                 {"OZNAKA", 'N', 2}};
  DbfBuilder table;
  for (const auto& field : kFields) {
    if (field.name != without)
      table.Field(field.name, field.type, field.length);
  }
  uint64_t state = 12345;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  for (int i = 0; i < records; ++i) {
    const uint64_t kind = next(20);
    const std::string row_number = kind == 0   ? "99999"
                                   : kind == 1 ? "-5"
                                               : std::to_string(i % 99990 + 1);
    const std::string tin = kind == 2 ? ""
                            : kind == 3
                                ? "a&b<c>"
                                : std::to_string(1000000000 + next(5000));
    const std::string amount = kind == 4 ? "1e3"
                               : kind == 5
                                   ? ""
                                   : std::to_string(next(100000)) + "." +
                                         std::to_string(10 + next(90));
    std::vector<std::string> values = {row_number,
                                       tin,
                                       amount,
                                       kind == 6 ? "x\r\ny"
                                       : i / 4096 % 2 == 0
                                           ? std::string(40, '&')
                                           : std::to_string(next(1000)),
                                       kind == 7 ? "20240305" : "",
                                       std::to_string(next(3)),
                                       std::to_string(next(2))};
    for (size_t f = 0; f < std::size(kFields); ++f) {
      if (kFields[f].name == without)
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(f));
    }
    table.Record(values);
  }
  return table.Build();
}

struct Made {
  std::string bytes;
  RowsSummary summary;
};

// The rows table of `image`, held in the document or written through an
// output in chunks.
Made MakeRowsTable(const std::string& image, bool through_output) {
  FakePlatform platform;
  TDbf_File report;
  EXPECT_TRUE(report.Open(image));
  Document doc;
  doc.Add("before");
  SaveError error;
  std::unique_ptr<OutputFile> out;
  if (through_output) {
    out = platform.CreateOutput("", false, &error);
    doc.AttachOutput(out.get());
  }
  Made made;
  made.summary = AppendRowsTable(&doc, &report);
  doc.Add("after");
  if (!through_output) {
    made.bytes = doc.bytes();
    return made;
  }
  EXPECT_TRUE(doc.Flush());
  EXPECT_EQ(out->PlaceIfFree("out.xml", &error), PlaceResult::kPlaced);
  made.bytes = platform.files["out.xml"];
  return made;
}

TEST(RowsTableTest, HeldOrWrittenInChunksTheBytesAreTheSame) {
  const std::string image = ReportOfManySteps(12 * 4096 + 100);
  const Made held = MakeRowsTable(image, false);
  EXPECT_GT(held.bytes.size(), 1000000u);
  EXPECT_EQ(held.bytes.substr(0, 8), "before\r\n");
  EXPECT_EQ(held.bytes.substr(held.bytes.size() - 7), "after\r\n");
  EXPECT_GT(held.summary.distinct_tins, 4000);
  EXPECT_EQ(held.summary.largest_row_number, 12 * 4096 + 100);
  const Made written = MakeRowsTable(image, true);
  EXPECT_TRUE(written.bytes == held.bytes);
  EXPECT_EQ(written.summary.distinct_tins, held.summary.distinct_tins);
  EXPECT_EQ(written.summary.largest_row_number,
            held.summary.largest_row_number);
}

// The lines of `bytes` that hold the element `element`.
std::vector<std::string> LinesOf(const std::string& bytes,
                                 std::string_view element) {
  const std::string open = "<" + std::string(element) + " ";
  std::vector<std::string> lines;
  for (std::string& line : CrLfLines(bytes)) {
    if (line.find(open) != std::string::npos)
      lines.push_back(std::move(line));
  }
  return lines;
}

std::string RowLine(std::string_view element, int row_number,
                    std::string_view text) {
  return "\t\t<" + std::string(element) + " ROWNUM=\"" +
         std::to_string(row_number) + "\">" + std::string(text) + "</" +
         std::string(element) + ">";
}

TEST(RowsTableTest, DatesAndReliefCodesOfFewRecords) {
  // Most dates are blank and most relief codes 0, as in a real report: the
  // few cells that have an element lie among blank ones of every form that
  // has none. A date stored as a number never has one; a relief code stored as
  // text always has, even 0.
  constexpr int kRecords = 2 * 4096 + 70;
  const std::vector<int> kFilled = {0,    1,    62,   63,   64,   127,
                                    4095, 4096, 4160, 8191, 8192, 8261};
  const char* const kNoCode[] = {"0", " 0", "00", "", "-0"};
  const char* const kCodes[] = {"1", "12", "0", "-0"};
  const char* const kCodeText[] = {"01", "12", "", ""};
  for (const char relief_type : {'N', 'C'}) {
    SCOPED_TRACE(testing::Message() << "relief codes of type " << relief_type);
    DbfBuilder table;
    table.Field("NP", 'N', 5)
        .Field("TIN", 'C', 10)
        .Field("D_PRIYN", 'C', 8)
        .Field("D_ZVILN", 'N', 8)
        .Field("OZN_PILG", relief_type, 2);
    std::vector<std::string> dates;
    std::vector<std::string> codes;
    size_t filled = 0;
    for (int i = 0; i < kRecords; ++i) {
      const std::string row_number = std::to_string(i + 1);
      const std::string no_code = kNoCode[i % std::size(kNoCode)];
      if (filled < kFilled.size() && kFilled[filled] == i) {
        const size_t code = filled % std::size(kCodes);
        table.Record(
            {row_number, "1234567890", "20130115", "20130115", kCodes[code]});
        dates.push_back(RowLine("T1RXXXXG06D", i + 1, "15012013"));
        const std::string text =
            relief_type == 'C' ? kCodes[code] : kCodeText[code];
        if (!text.empty())
          codes.push_back(RowLine("T1RXXXXG08", i + 1, text));
        ++filled;
      } else {
        table.Record(
            {row_number, "1234567890", i % 2 ? "" : "        ", "", no_code});
        // As text, a code is written as it stands, but a blank one reads
        // as 0 and has none.
        if (relief_type == 'C' && !TrimmedView(no_code).empty())
          codes.push_back(RowLine("T1RXXXXG08", i + 1, TrimmedView(no_code)));
      }
    }
    const std::string image = table.Build();
    const Made made = MakeRowsTable(image, false);
    EXPECT_EQ(LinesOf(made.bytes, "T1RXXXXG06D"), dates);
    EXPECT_TRUE(LinesOf(made.bytes, "T1RXXXXG07D").empty());
    EXPECT_EQ(LinesOf(made.bytes, "T1RXXXXG08"), codes);
  }
}

// Every row number a person row can have, each on its own record: the
// lines carry each number as it is written in decimal.
TEST(RowsTableTest, EveryPersonRowNumberIsWrittenInDecimal) {
  constexpr int kLargestPersonRow = 99990;
  DbfBuilder table;
  table.Field("NP", 'N', 6).Field("TIN", 'C', 10);
  std::vector<std::string> expected;
  for (int row_number = 0; row_number <= kLargestPersonRow + 1; ++row_number) {
    table.Record({std::to_string(row_number), "1"});
    if (row_number <= kLargestPersonRow)
      expected.push_back(RowLine("T1RXXXXG02", row_number, "1"));
  }
  const std::string image = table.Build();
  const Made made = MakeRowsTable(image, false);
  EXPECT_TRUE(LinesOf(made.bytes, "T1RXXXXG02") == expected);
  EXPECT_EQ(made.summary.largest_row_number, kLargestPersonRow);
}

TEST(RowsTableTest, WithoutTaxNumbersOrRowNumbers) {
  // Without row numbers every record is numbered 0.
  const struct {
    const char* without;
    int32_t largest_row_number;
    int32_t distinct_tins;
  } kCases[] = {{"TIN", 3 * 4096 + 100, 0}, {"NP", 0, -1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.without);
    const std::string image = ReportOfManySteps(3 * 4096 + 100, c.without);
    const Made made = MakeRowsTable(image, false);
    EXPECT_GT(made.bytes.size(), 100000u);
    EXPECT_EQ(made.summary.largest_row_number, c.largest_row_number);
    if (c.distinct_tins >= 0) {
      EXPECT_EQ(made.summary.distinct_tins, c.distinct_tins);
    }
    if (c.largest_row_number == 0) {
      for (const std::string& line : LinesOf(made.bytes, "T1RXXXXG03A"))
        EXPECT_NE(line.find(" ROWNUM=\"0\">"), std::string::npos) << line;
    }
  }
}

TEST(RowsTableTest, ABlankTextTooLongForTheReadHasNoElement) {
  // A blank text field reads as the number 0, unless it is 512 bytes long
  // or longer: then it is not read at all.
  DbfBuilder table;
  table.Field("NP", 'N', 5).LongText("OZNAKA", 511);
  table.Record({"1", ""}).Record({"2", "7"});
  DbfBuilder longer;
  longer.Field("NP", 'N', 5).LongText("OZNAKA", 512);
  longer.Record({"1", ""}).Record({"2", "7"});
  EXPECT_EQ(LinesOf(MakeRowsTable(table.Build(), false).bytes, "T1RXXXXG09"),
            (std::vector<std::string>{RowLine("T1RXXXXG09", 1, "0"),
                                      RowLine("T1RXXXXG09", 2, "7")}));
  EXPECT_EQ(LinesOf(MakeRowsTable(longer.Build(), false).bytes, "T1RXXXXG09"),
            (std::vector<std::string>{RowLine("T1RXXXXG09", 2, "7")}));
}

TEST(RowsTableTest, FailureEndsTheTable) {
  // Memory runs out at the first write of the table, in its middle, and
  // near its end.
  const std::string image = ReportOfManySteps(4 * 4096 + 100);
  for (const long long memory_left : {0LL, 300000LL, 1000000LL, 2000000LL}) {
    SCOPED_TRACE(testing::Message() << "memory for " << memory_left);
    FakePlatform platform;
    platform.memory_left_writing = memory_left;
    TDbf_File report;
    ASSERT_TRUE(report.Open(image));
    SaveError error;
    std::unique_ptr<OutputFile> out = platform.CreateOutput("", false, &error);
    Document doc;
    doc.AttachOutput(out.get());
    EXPECT_THROW(AppendRowsTable(&doc, &report), std::bad_alloc);
  }
}

TEST(RowsTableTest, AFailedWriteEndsTheTableAtOnce) {
  // Every person has a tax number of their own, so the count of distinct
  // ones tells how far the table went.
  DbfBuilder table = ReportFields();
  constexpr int kPersons = 20000;
  for (int i = 1; i <= kPersons; ++i)
    table.Record({"3", "2013", std::to_string(i),
                  std::to_string(2000000000 + i), "1.5"});
  const std::string image = table.Build();
  FakePlatform platform;
  platform.space_left = 0;  // the disk is full from the first write on
  TDbf_File report;
  ASSERT_TRUE(report.Open(image));
  SaveError error;
  std::unique_ptr<OutputFile> out = platform.CreateOutput("", false, &error);
  Document doc;
  doc.AttachOutput(out.get());
  const RowsSummary summary = AppendRowsTable(&doc, &report);
  EXPECT_TRUE(doc.Failed());
  // The lines of the first chunk were made, and no more.
  EXPECT_GT(summary.distinct_tins, 0);
  EXPECT_LT(summary.distinct_tins, kPersons / 2);
}

}  // namespace
