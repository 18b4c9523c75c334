/*
 * Exercises LooksLikeDbfTable in two ways: against a list of byte strings, each with its expected
 * verdict, and against ReadDbfLayout, whose accepted tables must pass too. The input comes from
 * DbfBuilder, from its output with date or version bytes altered, from ForeignDbf and from the
 * openings of other kinds of file. The function is handed at most kDbfSignatureSize bytes, so a
 * header's claims are not measured against the data behind it.
 */
#include "dbf/dbf_signature.h"

#include <gtest/gtest.h>

#include <string>

#include "dbf/dbf_file.h"
#include "dbf/dbf_test_util.h"

namespace {

TEST(DbfSignatureTest, TellsTablesFromOtherFilesByTheirFirstBytes) {
  const std::string table =
      DbfBuilder().Field("NP", 'N', 5).Record({"1"}).Build();
  std::string undated = table;
  undated[2] = undated[3] = '\0';
  std::string bad_month = table;
  bad_month[2] = 13;
  std::string bad_day = table;
  bad_day[3] = 32;
  std::string half_dated = table;
  // The day stays 15, so the date is neither wholly absent nor valid.
  half_dated[2] = 0;
  std::string unknown_version = table;
  unknown_version[0] = 0x01;

  // Two rows need lengths read unsigned: a record of 40001 bytes and a header of 68 + 48 * 700 + 1
  // = 33669 both pass 32767. The text starting with a digit gets by the version test, as '2' is
  // 0x32, and fails on its third byte, which reads as month 50.
  struct Case {
    const char* name;
    std::string bytes;
    bool table;
  } cases[] = {
      {"dBASE III", table, true},
      {"with a memo", ForeignDbf(0x83, 1, 65, 11), true},
      {"level 4 with a memo, as Perl's XBase writes it",
       ForeignDbf(0x84, 1, 65, 11), true},
      {"FoxPro, a record of 40,001 bytes", ForeignDbf(0x30, 1, 65, 40001),
       true},
      {"dBASE 7, 700 fields", ForeignDbf(0x04, 1, 68 + 48 * 700 + 1, 700),
       true},
      {"2.2 GB of records", ForeignDbf(0x03, 220000000, 65, 10), true},
      {"more records than it holds", ForeignDbf(0xF5, 1000, 65, 11), true},
      {"no date", undated, true},
      {"just its header", table.substr(0, 32), true},
      {"cut inside the header", table.substr(0, 31), false},
      {"month 13", bad_month, false},
      {"day 32", bad_day, false},
      {"day without a month", half_dated, false},
      {"unknown version", unknown_version, false},
      {"header shorter than its fixed part", ForeignDbf(0x03, 1, 31, 11),
       false},
      {"records of no bytes", ForeignDbf(0x03, 1, 65, 0), false},
      {"empty", "", false},
      {"XML", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<DECLAR>",
       false},
      {"text starting with a digit",
       "2024-01-01;Petrenko;1000.00\r\n2024-01-02;Ivanenko;2000.00\r\n", false},
      {"PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\n",
       false},
      {"xlsx",
       std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00", 14) +
           "[Content_Types].xml",
       false},
  };
  for (const Case& c : cases) {
    const std::string head = c.bytes.substr(0, kDbfSignatureSize);
    EXPECT_EQ(LooksLikeDbfTable(head), c.table) << c.name;
  }
}

TEST(DbfSignatureTest, EveryTableTheReaderOpensLooksLikeOne) {
  // Whatever TDbf_File accepts by its header, this check calls a table too:
  // tables of no to three fields, with either header tail.
  DbfBuilder builder;
  // Each round builds before adding its field, so D is added but never built.
  for (const char* next_field : {"A", "B", "C", "D"}) {
    for (int tail : {1, 2}) {
      const std::string image = builder.HeaderTail(tail).Build();
      DbfLayout layout;
      ASSERT_TRUE(ReadDbfLayout(image, image.size(), &layout));
      EXPECT_TRUE(LooksLikeDbfTable(image.substr(0, kDbfSignatureSize)))
          << "before field " << next_field;
    }
    builder.Field(next_field, 'C', 3);
  }
}

}  // namespace
