// Whole conversions of inputs at the edges of what the files allow: tables
// without fields (refused), with the longest fields or with a thousand of them,
// the period as long text fields, settings lines of megabytes and a directory
// of a hundred thousand inspections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "dbf/dbf_test_util.h"
#include "platform/fake_platform.h"
#include "settings/settings.h"
#include "testing/test.h"

namespace {

// The code 1628 has to be in the directory below as well: it is how the inspection's name is found
// for the declaration.
const char kSettings[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
    "<TIN>34567890</TIN>\n<NAME>Firm</NAME>\n<C_STI>1628</C_STI>\n";
const char kDirectory[] =
    "<C_STI>1628</C_STI>\n<NAME_STI>Inspection</NAME_STI>\n";

// Gives each test a fake platform that already has valid settings and a directory, so that a test
// replaces just the file it is about. Convert adds the report, runs the whole program on it and
// leaves the exit status in `status_`, which a test must check before it relies on the lines.
class ExtremeInputTest : public testing::Test {
 protected:
  ExtremeInputTest() {
    platform_.AddFile(kSettingsPath, kSettings);
    platform_.AddFile(kDirectoryPath, kDirectory);
  }

  /// Converts `report` to out.xml; the declaration's lines, or none when the
  /// run did not succeed.
  std::vector<std::string> Convert(const std::string& report) {
    platform_.AddFile("rep.dbf", report);
    // The "::" is needed: testing::Test has a member named Run, which would hide the program's
    // function here. The third argument names the output, so the clock does not decide the file's
    // name.
    status_ = ::Run({"dekluno.exe", "rep.dbf", "out.xml"}, platform_);
    // Holds for failed runs too: the report's bytes stay as they were, and no output is left open.
    EXPECT_EQ(platform_.files["rep.dbf"], report);
    EXPECT_EQ(platform_.open_outputs, 0);
    // Returns before `files["out.xml"]` is touched: the brackets would add an empty entry, and a
    // later check that no such file was made would fail.
    if (status_ != 0)
      return {};
    const std::vector<std::string> lines =
        CrLfLines(platform_.files["out.xml"]);
    EXPECT_FALSE(lines.empty());
    // The EXPECT above does not stop the function, and back() on an empty vector is undefined.
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), "</DECLAR>");
    }
    return lines;
  }

  FakePlatform platform_;
  // Not 0, so a test that never converted anything cannot pass for a success.
  int status_ = -1;
};

// A report of one person with the fields every report has.
std::string OnePersonReport() {
  // The second record is the totals, marked by 99999 in the third cell; its sums equal those of
  // the one person above it.
  return ReportFields()
      .Record({"3", "2013", "1", "1234567890", "10", "10", "1.5", "1.5"})
      .Record({"", "", "99999", "", "10", "10", "1.5", "1.5"})
      .Build();
}

// Counts the lines that hold a ROWNUM attribute; each comparison adds 0 or 1, so a line counts
// once at most.
int CountRows(const std::vector<std::string>& lines) {
  int rows = 0;
  for (const std::string& line : lines)
    rows += line.find(" ROWNUM=\"") != std::string::npos;
  return rows;
}

TEST_F(ExtremeInputTest, TableWithoutFieldsIsRefused) {
  // The table has four records, so it is not empty: what it lacks is fields to read them by.
  Convert(DbfBuilder().Record({}).Record({}).Record({}).Record({}).Build());
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(platform_.boxes.size(), 1u);
  // Uses count() because looking the file up with brackets would create it.
  EXPECT_FALSE(platform_.files.count("out.xml"));
}

TEST_F(ExtremeInputTest, FieldsOfTheLongestLength) {
  // A descriptor holds a field's length in one byte, so 255 is the most it can say. This mark
  // fills its field to the last byte and must come out whole.
  const std::string long_mark(255, 'A');
  const std::vector<std::string> lines =
      Convert(DbfBuilder()
                  .Field("PERIOD", 'N', 255)
                  .Field("RIK", 'N', 255)
                  .Field("NP", 'N', 255)
                  .Field("TIN", 'C', 255)
                  .Field("S_NAR", 'N', 255)
                  .Field("D_PRIYN", 'D', 255)
                  .Field("OZNAKA", 'C', 255)
                  .Field("S_DOX", 'N', 255)
                  .Field("S_TAXN", 'N', 255)
                  .Field("S_TAXP", 'N', 255)
                  .Record({"3", "2013", "1", "  2987654321", "100.5",
                           "20130115", long_mark, "1", "2", "3"})
                  .Record({"", "", "99999", "", "100.5", "", "", "1", "2", "3"})
                  .Build());
  // Stops here on a failed run, whose lines are empty and would only add misleading failures
  // below.
  ASSERT_EQ(status_, 0);
  // The period is a quarter and the element its last month: 3 * 3 = 9.
  EXPECT_EQ(ElementText(lines, "PERIOD_MONTH"), "9");
  EXPECT_EQ(ElementText(lines, "PERIOD_YEAR"), "2013");
  // The cell starts with two blanks and is far shorter than its field; the element has the ten
  // digits alone.
  EXPECT_EQ(ElementText(lines, "T1RXXXXG02"), "2987654321");
  EXPECT_EQ(ElementText(lines, "T1RXXXXG03A"), "100.50");
  // The table's date is year, month, day (20130115); the declaration's is day, month, year
  // (15012013).
  EXPECT_EQ(ElementText(lines, "T1RXXXXG06D"), "15012013");
  EXPECT_EQ(ElementText(lines, "T1RXXXXG09"), long_mark);
  EXPECT_EQ(ElementText(lines, "R01G03A"), "100.50");
  EXPECT_EQ(ElementText(lines, "R01G04"), "3.00");
  // One row for each of the person's seven cells: TIN, S_NAR, D_PRIYN, OZNAKA, S_DOX, S_TAXN and
  // S_TAXP. The totals record adds none.
  EXPECT_EQ(CountRows(lines), 7);
}

TEST_F(ExtremeInputTest, ReportFieldsAfterAThousandOthers) {
  // 1000 descriptors come close to the longest header, 32767 bytes.
  DbfBuilder others;
  NamedCells first, totals;
  // With 32 bytes to a descriptor, these 990 fields, the 32 bytes before them and the end mark
  // take 990 * 32 + 33 = 31713 bytes. That leaves 1054 below the limit, room for 32 more fields.
  for (int i = 0; i < 990; ++i) {
    const std::string name = "F" + std::to_string(i);
    others.Field(name, i % 2 ? 'N' : 'C', 20);
    // 99999 is the mark of the totals in NP, so a reader that took a neighbour's cell for NP would
    // mistake the person for the totals, and the totals for a person.
    first[name] = "99999";
    totals[name] = "1";
  }
  first.insert({{"PERIOD", "2"},
                {"RIK", "2014"},
                {"NP", "4"},
                {"TIN", "1234567890"},
                {"S_NAR", "10"},
                {"S_DOX", "20"},
                {"S_TAXN", "3"},
                {"S_TAXP", "4"},
                {"OZN_DOX", "101"},
                {"D_PRIYN", "20140401"}});
  totals.insert({{"NP", "99999"},
                 {"S_NAR", "10"},
                 {"S_DOX", "20"},
                 {"S_TAXN", "3"},
                 {"S_TAXP", "4"}});
  const std::vector<std::string> lines =
      Convert(FullReportFields(std::move(others))
                  .NamedRecord(first)
                  .NamedRecord(totals)
                  .Build());
  ASSERT_EQ(status_, 0);
  // Quarter 2 ends in month 2 * 3 = 6.
  EXPECT_EQ(ElementText(lines, "PERIOD_MONTH"), "6");
  EXPECT_EQ(ElementText(lines, "HZY"), "2014");
  EXPECT_EQ(ElementText(lines, "T1RXXXXG02"), "1234567890");
  EXPECT_EQ(ElementText(lines, "T1RXXXXG04"), "4");
  EXPECT_EQ(ElementText(lines, "T1RXXXXG06D"), "01042014");
  EXPECT_EQ(ElementText(lines, "R01G03"), "20.00");
  EXPECT_EQ(ElementText(lines, "R02G01I"), "4");
  // The seven cells given, and the blank mark OZNAKA, which reads as 0.
  EXPECT_EQ(CountRows(lines), 8);
}

TEST_F(ExtremeInputTest, PeriodAndYearAsTextFieldsOfAnyLengthAreRefused) {
  // Read as text they would give the period and the year 0, or nothing at
  // all from 50 bytes on.
  const struct {
    char period_type;
    uint8_t period_length;
    char year_type;
    uint8_t year_length;
    const char* field;
  } cases[] = {
      {'C', 49, 'N', 4, "PERIOD"},  {'C', 50, 'N', 4, "PERIOD"},
      {'C', 255, 'N', 4, "PERIOD"}, {'N', 1, 'C', 49, "RIK"},
      {'N', 1, 'C', 80, "RIK"},     {'C', 50, 'C', 255, "PERIOD"},
  };
  // Lengths 49 and 50 stand on both sides of the limit named above, and 255 is the longest. In the
  // last case both fields are text, and the box is expected to name PERIOD.
  for (const auto& c : cases) {
    // The lengths are uint8_t, which a stream would print as characters; int() makes them numbers.
    SCOPED_TRACE(testing::Message()
                 << c.period_type << int(c.period_length) << " " << c.year_type
                 << int(c.year_length));
    // The platform is shared by the cases. Without the clearing, boxes would add up past 1, and a
    // file wrongly made in one case would fail the next ones too.
    platform_.boxes.clear();
    platform_.files.erase("out.xml");
    platform_.AddFile("rep.dbf",
                      DbfBuilder()
                          .Field("PERIOD", c.period_type, c.period_length)
                          .Field("RIK", c.year_type, c.year_length)
                          .Field("NP", 'N', 5)
                          .Field("TIN", 'C', 10)
                          .Field("S_NAR", 'N', 12)
                          .Field("S_DOX", 'N', 12)
                          .Field("S_TAXN", 'N', 12)
                          .Field("S_TAXP", 'N', 12)
                          .Record({"3", "2013", "1", "1234567890"})
                          .Record({"", "", "99999"})
                          .Build());
    EXPECT_EQ(::Run({"dekluno.exe", "rep.dbf", "out.xml"}, platform_), 1);
    // An ASSERT, since the next check reads boxes[0].
    ASSERT_EQ(platform_.boxes.size(), 1u);
    EXPECT_NE(platform_.boxes[0].text.find(std::string("Поле ") + c.field +
                                           " имеет тип C"),
              std::string::npos);
    EXPECT_FALSE(platform_.files.count("out.xml"));
  }
}

TEST_F(ExtremeInputTest, SettingsLinesOfMegabytes) {
  // 3 MiB of a byte that is a letter in windows-1251 but never valid in UTF-8. Finding it
  // unchanged in HNAME shows that the name is neither cut nor damaged on the way.
  const std::string name(3 << 20, '\xC0');
  const std::string junk(4 << 20, 'j');
  // Replaces the fixture's settings. C_STI and TIN share one line, the first behind 4 MiB of junk
  // and the second behind more than 8, so a limit on the length of a line would lose them.
  platform_.AddFile(kSettingsPath,
                    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" +
                        junk + "\n<NAME>" + name + "</NAME>\n" + junk +
                        "<C_STI>1628</C_STI>" + junk + "<TIN>1</TIN>\n");
  // The code stands behind 1 MiB of blanks and has junk after it on its line; the name comes on
  // the next line.
  platform_.AddFile(kDirectoryPath, junk + "\n" + std::string(1 << 20, ' ') +
                                        "<C_STI>1628</C_STI>" + junk +
                                        "\n<NAME_STI>Far</NAME_STI>\n");
  const std::vector<std::string> lines = Convert(OnePersonReport());
  ASSERT_EQ(status_, 0);
  EXPECT_EQ(ElementText(lines, "HNAME"), name);
  EXPECT_EQ(ElementText(lines, "C_STI_ORIG"), "1628");
  EXPECT_EQ(ElementText(lines, "TIN"), "1");
  EXPECT_EQ(ElementText(lines, "HSTI"), "Far");
}

TEST_F(ExtremeInputTest, DirectoryOfAHundredThousandInspections) {
  std::string directory =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SPR_STI>\n";
  for (int i = 0; i < 100000; ++i) {
    // Starting at 1000000 gives all codes seven digits, up to 1099999, so none is the beginning of
    // another.
    const std::string code = std::to_string(1000000 + i);
    directory += "  <ROW>\n    <C_STI>" + code +
                 "</C_STI>\n    <NAME_STI>Inspection " + code +
                 "</NAME_STI>\n  </ROW>\n";
  }
  directory += "</SPR_STI>\n";
  platform_.AddFile(kDirectoryPath, directory);
  const std::string report = OnePersonReport();

  // The first entry, the last one, and the code just past the last, which the directory does not
  // have.
  const struct {
    const char* code;
    int status;
    const char* name;
  } cases[] = {
      {"1000000", 0, "Inspection 1000000"},
      {"1099999", 0, "Inspection 1099999"},
      {"1100000", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The settings hold the code alone, without a name or a TIN, and the conversion is still
    // expected to succeed.
    platform_.AddFile(kSettingsPath,
                      std::string("<C_STI>") + c.code + "</C_STI>\n");
    platform_.boxes.clear();
    const std::vector<std::string> lines = Convert(report);
    EXPECT_EQ(status_, c.status);
    if (c.status == 0) {
      EXPECT_EQ(ElementText(lines, "HSTI"), c.name);
    } else {
      // The out.xml of the earlier cases is still there, so the refusal is judged by the status
      // and the box, not by a missing file.
      EXPECT_EQ(platform_.boxes.size(), 1u);
    }
  }
}

}  // namespace
