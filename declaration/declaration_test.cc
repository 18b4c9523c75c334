/*
 * Builds small DBF tables, runs the four declaration stages over each one and compares the lines
 * that come out. One helper chains the stages in order, head, body header, rows table, totals,
 * over one shared document and one open report, and hands the head's period and the table's row
 * summary to the stages that take them. The tests then check the result as a whole, element by
 * element, or by the slice lying between the fixed stretches. Expected Cyrillic text is converted
 * to windows-1251 first, because the comparison is of bytes in the encoding the declaration
 * announces. The last test gives the result to an outside XML parser.
 */
#include "declaration/declaration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dbf/dbf_test_util.h"
#include "platform/fake_platform.h"
#include "testing/test.h"
#include "text/cp1251.h"
#include "text/text.h"

namespace {

// The lines of the whole declaration written from `table`, each stage
// checked to append what it should.
std::vector<std::string> Declaration(const DbfBuilder& table,
                                     const SettingsValues& settings,
                                     const LocalTime& fill_time = LocalTime{
                                         2024, 3, 5, 9, 5, 2, 0}) {
  FakePlatform platform;
  TDbf_File report;
  // A fatal ASSERT cannot be used in a function that returns a value, so a table that fails to
  // open is reported here and the stages still run.
  EXPECT_TRUE(report.Open(table.Build()));
  Document doc;
  // Splits the whole document again at each call, so it gives a running total of lines, not the
  // size of the latest stage.
  auto line_count = [&doc] { return CrLfLines(doc.bytes()).size(); };
  // The head has to come first: it returns the period and year that the body header writes as HZKV
  // and HZY.
  ReportPeriod period = AppendHead(&doc, settings, &report, fill_time);
  EXPECT_EQ(line_count(), kHeadLines);
  AppendBodyHeader(&doc, settings, period, report);
  // The total after two stages is 20 + 14 = 34 lines, whatever the report holds.
  EXPECT_EQ(line_count(), kHeadLines + kBodyHeaderLines);
  RowsSummary rows = AppendRowsTable(&doc, &report);
  // The rows table has one line per written cell and so no fixed length. The count is taken here
  // so that the totals can be checked as a difference of 14 lines.
  const size_t before_totals = line_count();
  AppendTotals(&doc, settings, rows, &report, fill_time);
  EXPECT_EQ(line_count(), before_totals + kTotalsLines);
  return CrLfLines(doc.bytes());
}

// For tests that look at the report's values alone: the settings stay as SettingsValues constructs
// them.
std::vector<std::string> Declaration(const DbfBuilder& table) {
  return Declaration(table, SettingsValues());
}

// The lines of the rows table: those between the body header and the totals.
std::vector<std::string> RowsTable(const std::vector<std::string>& lines) {
  // The table starts after 20 + 14 = 34 lines, so its first line has index 34.
  const size_t before = kHeadLines + kBodyHeaderLines;
  // With fewer than 48 lines the start at index 34 would lie past the end less 14, and the vector
  // would be built from a reversed range. Exactly 48 lines is valid and gives an empty table.
  if (lines.size() < before + kTotalsLines)
    return {};
  return std::vector<std::string>(lines.begin() + before,
                                  lines.end() - kTotalsLines);
}

// A line of the rows table.
std::string Row(const std::string& element, int row_number,
                const std::string& text) {
  // The text goes in as given, so a caller expecting markup must pass it already escaped, such as
  // "A&amp;B", and Cyrillic must already be converted with Cp.
  return "\t\t<" + element + " ROWNUM=\"" + std::to_string(row_number) + "\">" +
         text + "</" + element + ">";
}

// Literals here are UTF-8 while the document holds one byte per character, so Cyrillic has to be
// converted before it is put into a table or compared.
std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

// The stray blanks are deliberate inputs. Those around dfio and dinn are gone from HBOS and HKBOS
// in the expected document, while the one ending adress stays in HLOC, because the body header
// writes its settings unchanged.
SettingsValues CyrillicSettings() {
  SettingsValues settings;
  settings.c_sti = "2650";
  settings.tin = "12345678";
  // The quotes are already escaped in the setting. The body header adds no escaping, so HNAME
  // shows &quot; once, not &amp;quot;.
  settings.name = Cp("ТОВ &quot;Ромашка&quot;");
  settings.adress = Cp("м. Київ, вул. Хрещатик, 1 ");
  settings.c_sti_tin = "87654321";
  settings.dfio = Cp(" Іваненко Іван Іванович ");
  settings.dinn = "\t1111111111 ";
  settings.bfio = Cp("Петренко Ґалина");
  settings.binn = "2222222222";
  settings.name_sti = Cp("ДПІ у Печерському районі");
  return settings;
}

// Two persons and three service records, the last holding the totals.
DbfBuilder SmallReport() {
  // The last record's totals are the sums of the two persons: 1500 + 1234.5 = 2734.5, 1500 + 1000
  // = 2500, 225 + 185.18 = 410.18 and 225 + 150 = 375. Each person has just one of the two dates
  // and only the second has a nonzero OZN_PILG, so the date columns and the relief column each
  // show a cell left out. Changing a value here means changing the expected lines of the
  // whole-document test too.
  return FullReportFields()
      .NamedRecord({{"NP", "1"},
                    {"TIN", "1234567890"},
                    {"S_NAR", "1500"},
                    {"S_DOX", "1500"},
                    {"S_TAXN", "225"},
                    {"S_TAXP", "225"},
                    {"OZN_DOX", "101"},
                    {"D_PRIYN", "20130115"},
                    {"OZN_PILG", "0"},
                    {"OZNAKA", "0"},
                    {"PERIOD", "3"},
                    {"RIK", "2013"}})
      .NamedRecord({{"NP", "2"},
                    {"TIN", "2345678901"},
                    {"S_NAR", "1234.5"},
                    {"S_DOX", "1000"},
                    {"S_TAXN", "185.18"},
                    {"S_TAXP", "150"},
                    {"OZN_DOX", "101"},
                    {"D_ZVILN", "20130320"},
                    {"OZN_PILG", "1"},
                    {"OZNAKA", "1"},
                    {"PERIOD", "3"},
                    {"RIK", "2013"}})
      .NamedRecord({{"NP", "99997"}})
      .NamedRecord({{"NP", "99998"}})
      .NamedRecord({{"NP", "99999"},
                    {"S_NAR", "2734.5"},
                    {"S_DOX", "2500"},
                    {"S_TAXN", "410.18"},
                    {"S_TAXP", "375"}});
}

TEST(DeclarationTest, WritesTheWholeDeclaration) {
  // Both fill dates are of the one moment the run was given, even the last
  // instant of a day.
  const std::vector<std::string> lines =
      Declaration(SmallReport(), CyrillicSettings(),
                  LocalTime{2024, 3, 5, 23, 59, 59, 999});

  // 65 lines: 20 of head, 14 of body header, 17 cells and 14 of totals. Period 3 gives month 9,
  // and five records less three give R00G01I 2. Row amounts drop the decimals of a whole number,
  // as in 1500, but the totals keep two, as in 2500.00. R02G01I is 2 because the records numbered
  // 99997 to 99999 do not count towards the largest row number.
  const std::vector<std::string> expected = {
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
      "<DECLAR xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation=\"J0500103.xsd\">",
      "\t<DECLARHEAD>",
      "\t\t<TIN>12345678</TIN>",
      "\t\t<C_DOC>J05</C_DOC>",
      "\t\t<C_DOC_SUB>001</C_DOC_SUB>",
      "\t\t<C_DOC_VER>3</C_DOC_VER>",
      "\t\t<C_DOC_TYPE>0</C_DOC_TYPE>",
      "\t\t<C_DOC_CNT>3</C_DOC_CNT>",
      "\t\t<C_REG>26</C_REG>",
      "\t\t<C_RAJ>50</C_RAJ>",
      "\t\t<PERIOD_MONTH>9</PERIOD_MONTH>",
      "\t\t<PERIOD_TYPE>2</PERIOD_TYPE>",
      "\t\t<PERIOD_YEAR>2013</PERIOD_YEAR>",
      "\t\t<C_STI_ORIG>2650</C_STI_ORIG>",
      "\t\t<C_DOC_STAN>1</C_DOC_STAN>",
      "\t\t<LINKED_DOCS xsi:nil=\"true\"></LINKED_DOCS>",
      "\t\t<D_FILL>05032024</D_FILL>",
      "\t\t<SOFTWARE>OPZ 1.30.15.2</SOFTWARE>",
      "\t</DECLARHEAD>",
      "\t<DECLARBODY>",
      "\t\t<HTIN>12345678</HTIN>",
      "\t\t<HPAGES>1</HPAGES>",
      "\t\t<HZ>1</HZ>",
      Cp("\t\t<HNAME>ТОВ &quot;Ромашка&quot;</HNAME>"),
      Cp("\t\t<HLOC>м. Київ, вул. Хрещатик, 1 </HLOC>"),
      "\t\t<HTINSTI>87654321</HTINSTI>",
      Cp("\t\t<HSTI>ДПІ у Печерському районі</HSTI>"),
      "\t\t<HZKV>3</HZKV>",
      "\t\t<HZY>2013</HZY>",
      "\t\t<R00G01I>2</R00G01I>",
      "\t\t<R00G02I>0</R00G02I>",
      "\t\t<R00G03I>1</R00G03I>",
      "\t\t<R00G04>0.00</R00G04>",
      "\t\t<T1RXXXXG02 ROWNUM=\"1\">1234567890</T1RXXXXG02>",
      "\t\t<T1RXXXXG02 ROWNUM=\"2\">2345678901</T1RXXXXG02>",
      "\t\t<T1RXXXXG03A ROWNUM=\"1\">1500</T1RXXXXG03A>",
      "\t\t<T1RXXXXG03A ROWNUM=\"2\">1234.50</T1RXXXXG03A>",
      "\t\t<T1RXXXXG03 ROWNUM=\"1\">1500</T1RXXXXG03>",
      "\t\t<T1RXXXXG03 ROWNUM=\"2\">1000</T1RXXXXG03>",
      "\t\t<T1RXXXXG04A ROWNUM=\"1\">225</T1RXXXXG04A>",
      "\t\t<T1RXXXXG04A ROWNUM=\"2\">185.18</T1RXXXXG04A>",
      "\t\t<T1RXXXXG04 ROWNUM=\"1\">225</T1RXXXXG04>",
      "\t\t<T1RXXXXG04 ROWNUM=\"2\">150</T1RXXXXG04>",
      "\t\t<T1RXXXXG05 ROWNUM=\"1\">101</T1RXXXXG05>",
      "\t\t<T1RXXXXG05 ROWNUM=\"2\">101</T1RXXXXG05>",
      "\t\t<T1RXXXXG06D ROWNUM=\"1\">15012013</T1RXXXXG06D>",
      "\t\t<T1RXXXXG07D ROWNUM=\"2\">20032013</T1RXXXXG07D>",
      "\t\t<T1RXXXXG08 ROWNUM=\"2\">01</T1RXXXXG08>",
      "\t\t<T1RXXXXG09 ROWNUM=\"1\">0</T1RXXXXG09>",
      "\t\t<T1RXXXXG09 ROWNUM=\"2\">1</T1RXXXXG09>",
      "\t\t<R01G03A>2734.50</R01G03A>",
      "\t\t<R01G03>2500.00</R01G03>",
      "\t\t<R01G04A>410.18</R01G04A>",
      "\t\t<R01G04>375.00</R01G04>",
      "\t\t<R02G01I>2</R02G01I>",
      "\t\t<R02G02I>2</R02G02I>",
      "\t\t<R02G03I>1</R02G03I>",
      "\t\t<HKBOS>1111111111</HKBOS>",
      Cp("\t\t<HBOS>Іваненко Іван Іванович</HBOS>"),
      "\t\t<HKBUH>2222222222</HKBUH>",
      Cp("\t\t<HBUH>Петренко Ґалина</HBUH>"),
      "\t\t<HFILL>05032024</HFILL>",
      "\t</DECLARBODY>",
      "</DECLAR>",
  };
  // The vectors are compared in order, so a line that is missing, added or moved fails the test
  // even when each remaining line is right.
  EXPECT_EQ(lines, expected);
}

// The region is the first two characters and the district what follows them. A code too short for
// both parts must give empty elements: "265" leaves "5" for the district, "26" leaves nothing, and
// an empty code empties both. C_STI_ORIG repeats the code uncut.
TEST(DeclarationTest, CutsTheInspectionCode) {
  const struct {
    const char* c_sti;
    const char* region;
    const char* district;
  } cases[] = {
      {"2650", "26", "50"}, {"265", "26", "5"}, {"26", "26", ""}, {"", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c_sti);
    SettingsValues settings;
    settings.c_sti = c.c_sti;
    // The table has fields but no records, which is enough because the code comes from the
    // settings.
    const std::vector<std::string> lines =
        Declaration(FullReportFields(), settings);
    EXPECT_EQ(ElementText(lines, "C_REG"), c.region);
    EXPECT_EQ(ElementText(lines, "C_RAJ"), c.district);
    EXPECT_EQ(ElementText(lines, "C_STI_ORIG"), c.c_sti);
  }
}

// Values of the head, the body header and the totals for reports that depart
// from the usual layout.
TEST(DeclarationTest, ReadsPeriodCountAndTotals) {
  // PERIOD_MONTH is the period times three in 32-bit arithmetic that wraps: 1000000000 gives
  // 3000000000, which less 4294967296 is -1294967296. A fraction is cut before multiplying, so 2.7
  // becomes 2 and the month 6. Period and year come from the first record and the totals from the
  // last one, so a single record serves as both and as a row besides. A field that is missing, or
  // is of type C where a number is expected, reads as 0. Each case lists just the elements it
  // cares about.
  const struct {
    const char* name;
    DbfBuilder table;
    std::vector<std::pair<std::string, std::string>> values;
  } cases[] = {
      {"no records",
       FullReportFields(),
       {{"PERIOD_MONTH", "0"},
        {"PERIOD_YEAR", "0"},
        {"HZKV", "0"},
        {"HZY", "0"},
        {"R00G01I", "-3"},
        {"R01G03A", "0.00"},
        {"R01G03", "0.00"},
        {"R01G04A", "0.00"},
        {"R01G04", "0.00"},
        {"R02G01I", "0"},
        {"R02G02I", "0"}}},
      {"one record is first, row and totals",
       FullReportFields().NamedRecord({{"NP", "7"},
                                       {"TIN", "1"},
                                       {"S_NAR", "1500"},
                                       {"S_DOX", "0"},
                                       {"S_TAXN", "-12.5"},
                                       {"S_TAXP", "0.001"},
                                       {"PERIOD", "2"},
                                       {"RIK", "2013"}}),
       {{"PERIOD_MONTH", "6"},
        {"HZKV", "2"},
        {"HZY", "2013"},
        {"R00G01I", "-2"},
        {"R01G03A", "1500.00"},
        {"R01G03", "0.00"},
        {"R01G04A", "-12.50"},
        {"R01G04", "0.00"},
        {"R02G01I", "7"},
        {"R02G02I", "1"}}},
      {"period only from the first record",
       DbfBuilder()
           .Field("PERIOD", 'N', 4)
           .Field("RIK", 'N', 4)
           .Record({"2.7", "2013"})
           .Record({"4", "2014"}),
       {{"PERIOD_MONTH", "6"},
        {"HZKV", "2"},
        {"HZY", "2013"},
        {"R00G01I", "-1"}}},
      {"negative period",
       DbfBuilder().Field("PERIOD", 'N', 4).Record({"-1"}),
       {{"PERIOD_MONTH", "-3"}, {"HZKV", "-1"}}},
      {"period month wraps",
       DbfBuilder().Field("PERIOD", 'N', 10).Record({"1000000000"}),
       {{"PERIOD_MONTH", "-1294967296"}, {"HZKV", "1000000000"}}},
      {"period and year as text",
       DbfBuilder()
           .Field("PERIOD", 'C', 1)
           .Field("RIK", 'C', 4)
           .Record({"3", "2013"}),
       {{"PERIOD_MONTH", "0"}, {"HZKV", "0"}, {"PERIOD_YEAR", "0"}}},
      {"year missing reads as 0",
       DbfBuilder().Field("PERIOD", 'N', 1).Record({"3"}),
       {{"PERIOD_MONTH", "9"}, {"PERIOD_YEAR", "0"}, {"HZY", "0"}}},
      {"totals missing read as 0",
       DbfBuilder()
           .Field("RIK", 'N', 4)
           .Field("S_DOX", 'N', 8)
           .Record({"2013", "5"}),
       {{"PERIOD_MONTH", "0"},
        {"PERIOD_YEAR", "2013"},
        {"R01G03A", "0.00"},
        {"R01G03", "5.00"},
        {"R01G04A", "0.00"},
        {"R01G04", "0.00"}}},
      {"totals as text",
       DbfBuilder().Field("S_NAR", 'C', 8).Record({"1500"}),
       {{"R01G03A", "0.00"}}},
      {"ten records, the last a row",
       DbfBuilder()
           .Field("NP", 'N', 5)
           .Field("S_NAR", 'N', 10)
           .Record({"1", "1"})
           .Record({"2", "2"})
           .Record({"3", "3"})
           .Record({"4", "4"})
           .Record({"5", "5"})
           .Record({"6", "6"})
           .Record({"7", "7"})
           .Record({"8", "8"})
           .Record({"99999", "99"})
           .Record({"3", "3000000000"}),
       {{"R00G01I", "7"}, {"R01G03A", "3000000000.00"}, {"R02G01I", "8"}}},
  };
  // R00G01I is the record count less three and is not held at zero: 0 records give -3, one gives
  // -2, ten give 7. In the ten-record case the totals come from the last record although it is
  // numbered 3, giving 3000000000.00, while the largest row number is 8 because 99999 is skipped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The helper's line counts are checked for each case as well, so an odd table must not change
    // the length of a fixed stretch.
    const std::vector<std::string> lines = Declaration(c.table);
    for (const auto& [element, text] : c.values)
      EXPECT_EQ(ElementText(lines, element), text) << element;
  }
}

TEST(DeclarationTest, WritesTheRowsTable) {
  // Row numbers are cut to whole numbers, so 12.7 is written as 12 and 99990.5 as 99990. That is
  // the highest number still treated as a row here; 99991 and 99995 are skipped. A record flagged
  // '*' is written like the others. The largest row number starts from 0, so a table whose one
  // written row is -3 reports 0. When NP is text or missing, each row is numbered 0 and none is
  // skipped.
  const struct {
    const char* name;
    DbfBuilder table;
    std::vector<std::string> rows;
    int largest_row_number;
    int distinct_tins;
  } cases[] = {
      {"row numbers",
       DbfBuilder()
           .Field("NP", 'N', 8)
           .Field("TIN", 'C', 4)
           .Record({"99990", "a"})
           .Record({"99991", "b"})
           .Record({"99990.5", "c"})
           .Record({"12.7", "d"})
           .Record({"-3", "e"})
           .Record({"5", "f"}, '*'),
       {Row("T1RXXXXG02", 99990, "a"), Row("T1RXXXXG02", 99990, "c"),
        Row("T1RXXXXG02", 12, "d"), Row("T1RXXXXG02", -3, "e"),
        Row("T1RXXXXG02", 5, "f")},
       99990,
       5},
      {"only service and negative rows",
       DbfBuilder()
           .Field("NP", 'N', 8)
           .Field("OZN_DOX", 'N', 3)
           .Record({"-3", "101"})
           .Record({"99995", "101"}),
       {Row("T1RXXXXG05", -3, "101")},
       0,
       0},
      {"file order, cells left out",
       DbfBuilder()
           .Field("NP", 'N', 5)
           .Field("OZN_DOX", 'N', 3)
           .Field("OZNAKA", 'N', 10)
           .Record({"3", "101", ""})
           .Record({"9", "", "-999999999"})
           .Record({"1", "102", "2"}),
       {Row("T1RXXXXG05", 3, "101"), Row("T1RXXXXG05", 9, "0"),
        Row("T1RXXXXG05", 1, "102"), Row("T1RXXXXG09", 3, "0"),
        Row("T1RXXXXG09", 1, "2")},
       9,
       0},
      {"numbers",
       DbfBuilder()
           .Field("NP", 'N', 5)
           .Field("S_NAR", 'N', 13)
           .Field("OZN_PILG", 'N', 10)
           .Record({"1", "1500", "0"})
           .Record({"2", "1234.5", "1"})
           .Record({"3", "0", "12"})
           .Record({"4", "3000000000", "-999999999"})
           .Record({"5", "-999999999", "-5"})
           .Record({"6", "-0.001", "1.5"}),
       {Row("T1RXXXXG03A", 1, "1500"), Row("T1RXXXXG03A", 2, "1234.50"),
        Row("T1RXXXXG03A", 3, "0"), Row("T1RXXXXG03A", 4, "3000000000.00"),
        Row("T1RXXXXG03A", 6, "-0.00"), Row("T1RXXXXG08", 2, "01"),
        Row("T1RXXXXG08", 3, "12"), Row("T1RXXXXG08", 5, "-5"),
        Row("T1RXXXXG08", 6, "1.50")},
       6,
       0},
      {"text where numbers are expected",
       DbfBuilder()
           .Field("NP", 'C', 5)
           .Field("S_NAR", 'C', 12)
           .Field("OZN_DOX", 'C', 3)
           .Field("OZN_PILG", 'C', 2)
           .Field("OZNAKA", 'C', 3)
           .Record({"1", "12,50", "", "0", " x "})
           .Record({"2", "77", "101", " 1", ""})
           .Record({"3", "", "", "", "\t"}),
       {Row("T1RXXXXG03A", 0, "12,50"), Row("T1RXXXXG03A", 0, "77"),
        Row("T1RXXXXG03A", 0, "0"), Row("T1RXXXXG05", 0, "0"),
        Row("T1RXXXXG05", 0, "101"), Row("T1RXXXXG05", 0, "0"),
        Row("T1RXXXXG08", 0, "0"), Row("T1RXXXXG08", 0, "1"),
        Row("T1RXXXXG09", 0, "x"), Row("T1RXXXXG09", 0, "0"),
        Row("T1RXXXXG09", 0, "0")},
       0,
       0},
      {"numbers where text is expected",
       DbfBuilder()
           .Field("NP", 'N', 5)
           .Field("TIN", 'N', 12)
           .Field("D_PRIYN", 'N', 8)
           .Field("D_ZVILN", 'C', 10)
           .Record({"1", "3000000000", "20130115", "20130115"})
           .Record({"2", "1234567890", "20130115", "201301"})
           .Record({"3", "1234567890", "", ""})
           .Record({"4", "", "0", "2013011599"}),
       {Row("T1RXXXXG02", 1, "3000000000.00"),
        Row("T1RXXXXG02", 2, "1234567890"), Row("T1RXXXXG02", 3, "1234567890"),
        Row("T1RXXXXG02", 4, "0"), Row("T1RXXXXG07D", 1, "15012013"),
        Row("T1RXXXXG07D", 2, "012013"), Row("T1RXXXXG07D", 4, "15012013")},
       4,
       3},
      {"missing and lower-case fields",
       DbfBuilder()
           .Field("NP", 'N', 5)
           .Field("tin", 'C', 10)
           .Field("S_DOX", 'N', 8)
           .Record({"1", "123", "5"}),
       {Row("T1RXXXXG03", 1, "5")},
       1,
       0},
      {"no row numbers",
       DbfBuilder().Field("TIN", 'C', 10).Record({"123"}).Record({"456"}),
       {Row("T1RXXXXG02", 0, "123"), Row("T1RXXXXG02", 0, "456")},
       0,
       2},
      {"tax numbers in other letter case",
       DbfBuilder()
           .Field("NP", 'N', 5)
           .Field("TIN", 'C', 10)
           .Record({"1", "ab12"})
           .Record({"2", " AB12"})
           .Record({"3", Cp("ДФ1їє")})
           .Record({"4", Cp("дф1ЇЄ")})
           .Record({"5", ""})
           .Record({"6", "0"})
           .Record({"99999", "zz"}),
       {Row("T1RXXXXG02", 1, "ab12"), Row("T1RXXXXG02", 2, "AB12"),
        Row("T1RXXXXG02", 3, Cp("ДФ1їє")), Row("T1RXXXXG02", 4, Cp("дф1ЇЄ")),
        Row("T1RXXXXG02", 5, "0"), Row("T1RXXXXG02", 6, "0")},
       6,
       3},
      {"markup in cells",
       DbfBuilder()
           .Field("NP", 'N', 5)
           .Field("TIN", 'C', 10)
           .Field("OZNAKA", 'C', 10)
           .Record({"1", "A&B", "<x>"})
           .Record({"2", "a&b", "&amp;"}),
       {Row("T1RXXXXG02", 1, "A&amp;B"), Row("T1RXXXXG02", 2, "a&amp;b"),
        Row("T1RXXXXG09", 1, "&lt;x&gt;"), Row("T1RXXXXG09", 2, "&amp;amp;")},
       2,
       1},
  };
  // Cells differ in what leaves them out. The number -999999999 drops its cell, while an empty one
  // is written as 0 in the columns tried here except OZN_PILG and the dates. OZN_PILG also drops a
  // numeric 0 but keeps the text "0", and pads 1 to 01 only when the column is numeric. D_PRIYN
  // declared as a number gives no lines. Text dates are rearranged by position: 20130115 becomes
  // 15012013, 201301 has no day and becomes 012013, and digits after the eighth are ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Field names match by exact case, so a column named "tin" produces no cells and adds nothing
    // to the count of tax numbers.
    const std::vector<std::string> lines = Declaration(c.table);
    // The order expected is column by column, and within a column the file's record order, not the
    // order of row numbers: 3, 9, 1 stays 3, 9, 1.
    EXPECT_EQ(RowsTable(lines), c.rows);
    EXPECT_EQ(ElementText(lines, "R02G01I"),
              std::to_string(c.largest_row_number));
    // Tax numbers are compared without regard to letter case, Cyrillic included, and after blanks
    // are trimmed. An empty one counts as "0", so ab12, " AB12", the two Cyrillic spellings, an
    // empty cell and "0" make 3. Those of skipped records are not counted.
    EXPECT_EQ(ElementText(lines, "R02G02I"), std::to_string(c.distinct_tins));
  }
}

// Every numeric cell is written as the C library writes the number it
// reads: strtod's value, "%d" when it is a whole 32-bit number, "%.2f"
// otherwise, the unset mark left out, the relief code with two digits and
// without 0. The texts are the common ones, every form near them that the
// fast paths of reading and writing numbers must hand on to the general
// ones, and random amounts, whole numbers and digit soup.
TEST(DeclarationTest, WritesNumericCellsAsTheirNumbers) {
  // clang-format off
  std::vector<std::string> texts = {
      "1500", "1234.5", "1234.56", "0", "00", "-0", "-0.00", "0.5", ".5",
      "5.", "+5", "+.5", "-.5", "-", "+", ".", "", "-999999999",
      "-999999999.00", "-0999999999", "-999999999.5", "2147483647",
      "2147483648", "-2147483648", "-2147483649", "3000000000",
      "4294967296.5", "9999999999999.99", "99999999999999.9",
      "1234567890123456", "0000000000001.5", "1.234", "0.005", "-0.001",
      "1e3", "1E-2", "1.5e", "12,50", "***", "\t12", "12 ", " 1 2",
      std::string("1\0\x32", 3), "99990.5", "1.", "-1", "7", "-5", "12"};
  // clang-format on
  // Random amounts, whole numbers and digit soup.
  TestRandom random(12345);
  // Results must stay below n, since one of them indexes a 16-character literal further down.
  auto next = [&random](uint64_t n) { return random.Below(n); };
  // Each round adds four texts, so 1600 join the fixed ones. None is longer than 15 characters,
  // which fits the 20-wide columns.
  for (int i = 0; i < 400; ++i) {
    // The fraction is not padded, so this gives both one and two decimals: 5 yields "12.5" and 50
    // yields "12.50".
    texts.push_back(std::to_string(next(100000000)) + "." +
                    std::to_string(next(100)));
    // Small negative amounts with a zero right after the point, such as "-37.04", and now and then
    // a negative zero like "-0.00".
    std::string negative = "-";
    negative += std::to_string(next(10000)) + ".0" + std::to_string(next(10));
    texts.push_back(negative);
    // Spans -2^33 to 2^33 - 1, so about a quarter of the values fit in 32 bits and the rest take
    // the two-decimal form. The cast must come before the subtraction, which would otherwise wrap
    // as unsigned.
    texts.push_back(std::to_string(static_cast<int64_t>(next(1ull << 34)) -
                                   (int64_t{1} << 33)));
    std::string soup;
    // The length, 0 to 15, is drawn once in the initialiser; the later draws pick characters.
    for (uint64_t n = next(16); n > 0; --n)
      soup += "0123456789.-+ eE"[next(16)];
    texts.push_back(soup);
  }

  // The same text goes into an amount column and the relief column, so the two ways of writing it
  // are tested from one input. NP is 1 throughout, which keeps every record a row.
  DbfBuilder table = DbfBuilder()
                         .Field("NP", 'N', 5)
                         .Field("S_NAR", 'N', 20)
                         .Field("OZN_PILG", 'N', 20);
  for (const std::string& text : texts)
    table.Record({"1", text, text});
  // Kept apart because the table is written by column: the amounts of all records come before the
  // first relief cell.
  std::vector<std::string> amounts;
  std::vector<std::string> reliefs;
  for (const std::string& text : texts) {
    // strtod reads the longest valid start and gives 0 if there is none: "12,50" is 12, "***" is 0
    // and "1e3" is 1000. c_str() also ends the text holding a zero byte there, leaving 1.
    const double number = std::strtod(text.c_str(), nullptr);
    // The mark is recognised by value, not spelling, so "-999999999.00" and "-0999999999" are left
    // out of both columns too, while "-999999999.5" is written as -999999999.50.
    if (number == -999999999.0)
      continue;
    // Digit soup can hold a large exponent. The largest finite double has 309 digits before the
    // point, so with sign, point, two decimals and terminator it needs 314 bytes.
    char printed[400];
    // The range test in the next branch guards the cast to int, which is undefined for a value
    // that does not fit. Negative zero is whole and so prints as 0, but -0.001 is not and prints
    // as -0.00.
    if (std::isinf(number))  // where printf's "inf" and "-inf" differ
      std::snprintf(printed, sizeof printed, "%s",
                    number > 0 ? "+INF" : "-INF");
    else if (number == std::trunc(number) && number >= INT32_MIN &&
             number <= INT32_MAX)
      std::snprintf(printed, sizeof printed, "%d", static_cast<int>(number));
    else
      std::snprintf(printed, sizeof printed, "%.2f", number);
    const std::string written = printed;
    amounts.push_back(Row("T1RXXXXG03A", 1, written));
    // The test is on the written text, not the number: -0.001 is written as -0.00 and so keeps its
    // relief cell. Padding applies to a single character, so 7 becomes 07 and -5 stays.
    if (written != "0")
      reliefs.push_back(
          Row("T1RXXXXG08", 1, written.size() < 2 ? "0" + written : written));
  }
  std::vector<std::string> expected = amounts;
  expected.insert(expected.end(), reliefs.begin(), reliefs.end());
  const std::vector<std::string> rows = RowsTable(Declaration(table));
  // Fatal, because the loop below indexes both vectors by one counter. Comparing row by row then
  // names the cell that differs instead of printing two lists of thousands of lines.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i], expected[i]);
}

// A zero byte ends a field's text, in the rows table as in every read.
TEST(DeclarationTest, FieldTextsEndAtAZeroByte) {
  // The strings are given explicit lengths because a plain literal would stop at its zero byte.
  // The literals ending in \0 are split before the next digit, which would otherwise be read as
  // part of the octal escape.
  const std::vector<std::string> lines =
      Declaration(DbfBuilder()
                      .Field("NP", 'N', 5)
                      .Field("TIN", 'C', 10)
                      .Field("S_NAR", 'N', 10)
                      .Record({"1", std::string("ab\0cd", 5),
                               std::string("12\0"
                                           "3",
                                           4)})
                      .Record({"2", std::string("AB\0xy", 5),
                               std::string("\0"
                                           "5",
                                           2)}));
  // An amount starting with a zero byte is an empty text and is written as 0, not as the 5 behind
  // it.
  EXPECT_EQ(RowsTable(lines),
            (std::vector<std::string>{
                Row("T1RXXXXG02", 1, "ab"), Row("T1RXXXXG02", 2, "AB"),
                Row("T1RXXXXG03A", 1, "12"), Row("T1RXXXXG03A", 2, "0")}));
  // Once cut, "ab" and "AB" are the same tax number. Had the bytes after the zero taken part,
  // there would be two.
  EXPECT_EQ(ElementText(lines, "R02G02I"), "1");
}

// The input literal is split after its hex escapes since such an escape takes in as many hex
// digits as follow: "\x01" joined to "2" would be a single character.
TEST(DeclarationTest, ControlCharactersInCellsKeepTheFileWellFormed) {
  // Line breaks become character references, other control characters that
  // XML cannot hold become "?", and so does 0x98, which has no character in
  // code page 1251; a TAB stays, and so do the other bytes above 0x7F.
  const std::vector<std::string> lines =
      Declaration(DbfBuilder()
                      .Field("NP", 'N', 5)
                      .Field("TIN", 'C', 20)
                      .Record({"1",
                               "1\x01"
                               "2\r3\n4\t5\x98"
                               "6\x97\x99\xff"}));
  EXPECT_EQ(RowsTable(lines),
            (std::vector<std::string>{
                Row("T1RXXXXG02", 1, "1?2&#13;3&#10;4\t5?6\x97\x99\xff")}));
  // Splitting at CR LF pairs would not reveal a lone CR or LF inside a line, so each line, not
  // just the cell, is searched for one.
  for (const std::string& line : lines)
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST(DeclarationTest, XmlParserAcceptsTheDeclaration) {
  // The parser is an outside program, so the test is skipped rather than failed on a machine
  // without it.
  if (!std::filesystem::exists("/usr/bin/xmllint"))
    GTEST_SKIP() << "xmllint is not installed";
  DbfBuilder table = SmallReport();
  // These rows follow the record numbered 99999, so the totals now come from the last of them.
  // That does not matter here, as the parser is asked about well-formedness, not values.
  for (const auto& [row_number, tax_number] :
       std::vector<std::pair<std::string, std::string>>{{"4", "A&B<C>"},
                                                        {"5",
                                                         "1\x02"
                                                         "2\n3"},
                                                        {"6",
                                                         "7\x98"
                                                         "8"}})
    table.NamedRecord({{"NP", row_number},
                       {"TIN", tax_number},
                       {"S_NAR", "1"},
                       {"S_DOX", "1"},
                       {"S_TAXN", "1"},
                       {"S_TAXP", "1"},
                       {"OZN_DOX", "1"}});
  // Cyrillic settings put bytes above 0x7F in the file, so the parser also has to decode them by
  // the encoding named in the first line.
  const std::vector<std::string> lines = Declaration(table, CyrillicSettings());

  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("declaration_test_" + std::to_string(::getpid()) + ".xml");
  {
    // The enclosing block closes the stream, and so flushes it, before the parser opens the file.
    // Line ends are added back because the split removed them.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines)
      out << line << "\r\n";
  }
  // The quotes keep a temporary directory with spaces in its name as one argument. With --noout
  // the parser prints just its complaints, which are sent to standard output.
  const std::string command =
      "/usr/bin/xmllint --noout '" + path.string() + "' 2>&1";
  // The status is kept so that the file can be removed before the result is checked; 0 means the
  // parser ran and accepted it.
  const int status = std::system(command.c_str());
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0);
}

}  // namespace
