// Writes the seed corpus of the fuzz targets: small tables like the tests',
// and settings, directories and reports joined as the targets cut them.
// Usage: make_fuzz_corpus <corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbf/dbf_test_util.h"
#include "fuzz/fuzz_util.h"

namespace {

std::string folder;

void Write(const std::string& target, const std::string& name,
           const std::string& bytes) {
  std::filesystem::create_directories(folder + "/" + target);
  std::ofstream out(folder + "/" + target + "/" + name, std::ios::binary);
  out << bytes;
}

// A report with every field the converter reads: two persons, a service
// record and the totals record; the second person, whose income paid is
// `paid`, is marked deleted.
std::string Report(const std::string& paid = "8735.5") {
  std::vector<NamedCells> rows = SampleReportRows();
  rows[0]["D_PRIYN"] = "20130115";
  rows[1]["S_DOX"] = paid;
  rows[1]["D_ZVILN"] = "20130930";
  rows[1]["OZN_PILG"] = "0";
  DbfBuilder table = FullReportFields().Retype("OZNAKA", 'C', 1);
  for (size_t i = 0; i < rows.size(); ++i)
    table.NamedRecord(rows[i], i == 1 ? '*' : ' ');
  return table.Build();
}

const char kSettings1251[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<SETTINGS>\r\n"
    "\t<TIN>34567890</TIN>\r\n\t<NAME>\xCF\xCF "
    "&quot;\xC0\xE1\xE2&quot;</NAME>\r\n"
    "\t<ADRESS>36000, "
    "\xCF\xEE\xEB\xF2\xE0\xE2\xE0</ADRESS>\r\n\t<C_STI>1628</C_STI>\r\n"
    "\t<C_STI_TIN>39876543</C_STI_TIN>\r\n\t<DFIO> \xB2\xE2\xE0\xED</DFIO>\r\n"
    "\t<DINN>2345678901</DINN>\r\n\t<BFIO>\xCF\xE5\xF2\xF0\xEE</BFIO>\r\n"
    "\t<BINN>3456789012</BINN>\r\n</SETTINGS>\r\n";
const char kSettingsUtf8[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SETTINGS>\n"
    "<TIN>34567890</TIN>\n<NAME>\xD0\x9F\xD0\x9F</NAME>\n<C_STI>1628</C_STI>\n"
    "</SETTINGS>\n";
const char kDirectory[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SPR_STI>\n  <ROW>\n"
    "    <C_STI>16280</C_STI>\n    <NAME_STI>\xD0\x94\xD0\x9F\xD0\x86 "
    "1</NAME_STI>\n"
    "  </ROW>\n  <ROW>\n    <C_STI>1628</C_STI>\n    "
    "<C_STI_TIN>39876543</C_STI_TIN>\n"
    "    <NAME_STI>\xD0\x94\xD0\x9F\xD0\x86 2</NAME_STI>\n  "
    "</ROW>\n</SPR_STI>\n";
const char kDirectoryOneLine[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<ROW><C_STI>1628</C_STI><NAME_STI>\xC4\xCF\xB2</NAME_STI></ROW>\r\n";

std::string Join(char flags, const std::string& a, const std::string& b,
                 const std::string& c) {
  std::string sep(kFileSeparator);
  return std::string(1, flags) + a + sep + b + sep + c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_fuzz_corpus <corpus folder>\n");
    return 2;
  }
  folder = argv[1];

  Write("dbf_fuzzer", "report.dbf", Report());
  Write("dbf_fuzzer", "empty.dbf", DbfBuilder().Build());
  Write("dbf_fuzzer", "numbers.dbf",
        DbfBuilder()
            .Field("N", 'N', 8)
            .Field("n", 'n', 4)
            .Field("F", 'F', 6)
            .Record({"  123.45", "-7", "1.5E2"})
            .Record({".5", "12,5", "***"})
            .Record({"1e999", "", "-1e-999"})
            .HeaderTail(2)
            .EndMark(false)
            .Build());
  Write("dbf_fuzzer", "texts.dbf",
        DbfBuilder()
            .Field("LONGNAME123", 'C', 255)
            .Field("T", 'C', 49)
            .Field("T", 'C', 50)
            .Field("", 'D', 8)
            .Record({"ABC", "x", "y", "20130115"}, '*')
            .Build());
  // A report of dBASE 7's version byte on dBASE III's layout, and one with a
  // text of 300 bytes before NP, stored as Clipper stores it.
  std::string level_4 = Report();
  level_4[0] = 0x04;
  Write("dbf_fuzzer", "level_4.dbf", level_4);
  Write("dbf_fuzzer", "long_text.dbf",
        ReportFields()
            .LongText("NOTE", 300)
            .Field("OZN_DOX", 'C', 3)
            .Record({"3", "2013", "1", "2987654321", "1", "1", "1", "1",
                     "hired", "101"})
            .Record({"", "", "99999", "", "1", "1", "1", "1", "", ""})
            .Build());

  Write("settings_fuzzer", "cp1251",
        Join(0, kSettings1251, kDirectory, "NAME"));
  Write("settings_fuzzer", "utf8-one-line",
        Join(0, kSettingsUtf8, kDirectoryOneLine, "C_STI"));

  Write("run_fuzzer", "named", Join(0, kSettings1251, kDirectory, Report()));
  Write("run_fuzzer", "default-path-utf8",
        Join(1, kSettingsUtf8, kDirectoryOneLine, Report()));
  Write("run_fuzzer", "disk-full",
        Join(4 | 0x30, kSettings1251, kDirectoryOneLine, Report()));
  // Reports that are refused before any file is made.
  Write("run_fuzzer", "damaged-amount",
        Join(0, kSettings1251, kDirectory, Report("87#5,50xyz")));
  Write("run_fuzzer", "asterisks-default-path",
        Join(1, kSettings1251, kDirectory, Report("*****")));
  return 0;
}
