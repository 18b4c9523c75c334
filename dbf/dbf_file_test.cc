#include "dbf/dbf_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dbf/dbf_test_util.h"
#include "testing/test.h"

namespace {

// What the reads of field `index` of the current record give.
struct Read {
  double number;
  std::string text;
};

Read ReadField(const TDbf_File& dbf, int32_t index) {
  return {dbf.Number(index), std::string(dbf.Text(index))};
}

TDbf_File OpenTable(const DbfBuilder& builder) {
  TDbf_File dbf;
  EXPECT_TRUE(dbf.Open(builder.Build()));
  return dbf;
}

TEST(DbfFileTest, ReadsBeforeAnyRecordComeFromTheClearedBuffer) {
  DbfBuilder builder;
  builder.Field("NP", 'N', 5).Field("TIN", 'C', 10);
  TDbf_File empty = OpenTable(builder);
  TDbf_File filled = OpenTable(builder.Record({"7", "1234567890"}));
  EXPECT_EQ(empty.RecordCount(), 0);
  EXPECT_FALSE(empty.GoRecord(0));
  for (TDbf_File* dbf : {&empty, &filled}) {
    Read number = ReadField(*dbf, 0);
    EXPECT_EQ(number.number, 0.0);
    EXPECT_EQ(number.text, "");
    Read text = ReadField(*dbf, 1);
    EXPECT_EQ(text.number, 0.0);
    EXPECT_EQ(text.text, "");
    EXPECT_EQ(dbf->Cell(1), std::string(10, '\0'));
  }
}

TEST(DbfFileTest, WalksRecordsAndReadsEachType) {
  TDbf_File dbf = OpenTable(DbfBuilder()
                                .Field("TIN", 'C', 10)
                                .Field("NP", 'N', 5)
                                .Field("D_PRIYN", 'D', 8)
                                .Field("RATE", 'F', 6)
                                .Record({"ABC", "1", "20130115", "1.5"})
                                .Record({"DEF", "2", "", "2"}, '*')
                                .Record({"GHI", "99999", "20131231", ""}));
  ASSERT_EQ(dbf.RecordCount(), 3);
  // Only an "N" field is read as a number.
  EXPECT_TRUE(dbf.IsNumeric(1));
  for (int32_t index : {0, 2, 3, 4, -1})
    EXPECT_FALSE(dbf.IsNumeric(index)) << index;

  ASSERT_TRUE(dbf.GoRecord(0));
  Read tin = ReadField(dbf, 0);
  EXPECT_EQ(tin.text, "ABC       ");
  EXPECT_EQ(tin.number, 0.0);
  Read np = ReadField(dbf, 1);
  EXPECT_EQ(np.number, 1.0);
  EXPECT_EQ(np.text, "    1");
  EXPECT_EQ(ReadField(dbf, 2).text, "20130115");
  Read rate = ReadField(dbf, 3);
  EXPECT_EQ(rate.text, "   1.5");
  EXPECT_EQ(rate.number, 0.0);

  // A deleted record reads like any other.
  ASSERT_TRUE(dbf.GoRecord(1));
  EXPECT_EQ(ReadField(dbf, 0).text, "DEF       ");
  EXPECT_EQ(ReadField(dbf, 1).number, 2.0);
  EXPECT_EQ(ReadField(dbf, 2).text, "        ");

  // Refused indexes leave record 1 current.
  EXPECT_FALSE(dbf.GoRecord(-1));
  EXPECT_FALSE(dbf.GoRecord(3));
  EXPECT_FALSE(dbf.GoRecord(std::numeric_limits<int32_t>::min()));
  EXPECT_EQ(ReadField(dbf, 0).text, "DEF       ");

  ASSERT_TRUE(dbf.GoRecord(2));
  EXPECT_EQ(ReadField(dbf, 0).text, "GHI       ");
  EXPECT_EQ(ReadField(dbf, 1).number, 99999.0);
  EXPECT_EQ(ReadField(dbf, 3).text, "      ");
}

// The text of a field, which a numeric field's number is read from, as
// stored; for a bad index none.
TEST(DbfFileTest, StoredTextIsTheFieldsBytes) {
  const std::string image = DbfBuilder()
                                .Field("NP", 'N', 5)
                                .Field("TIN", 'C', 10)
                                .Field("S", 'N', 8)
                                .Record({"7", "1234567890", "12.5"})
                                .Record({"", "AB", ""})
                                .Build();
  struct Case {
    int32_t record;  // -1: before any GoRecord
    int32_t field;
    std::string_view text;
  };
  const Case cases[] = {
      {-1, 0, ""},                            // the cleared record has no bytes
      {-1, 1, ""},          {0, 0, "    7"},  // blanks in front, as stored
      {0, 1, "1234567890"}, {0, 2, "    12.5"},
      {1, 1, "AB        "},              // blanks after, as stored
      {1, 2, "        "},   {0, 3, ""},  // no such field
      {0, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.record << " " << c.field);
    TDbf_File table;
    ASSERT_TRUE(table.Open(image));
    if (c.record >= 0) {
      ASSERT_TRUE(table.GoRecord(c.record));
    }
    EXPECT_EQ(table.Text(c.field), c.text);
  }

  // A zero byte ends the text, and the number read from it; the cell keeps
  // every byte.
  std::string zero = DbfBuilder()
                         .Field("S", 'N', 6)
                         .Field("T", 'C', 6)
                         .Record({"12.5", "AB CD"})
                         .Build();
  zero[zero.find("12.5") + 2] = '\0';
  zero[zero.find("AB CD") + 2] = '\0';
  TDbf_File cut;
  ASSERT_TRUE(cut.Open(zero));
  ASSERT_TRUE(cut.GoRecord(0));
  EXPECT_EQ(cut.Text(0), "  12");
  EXPECT_EQ(cut.Number(0), 12.0);
  EXPECT_EQ(cut.Text(1), "AB");
  EXPECT_EQ(cut.Cell(1), std::string("AB\0CD ", 6));

  // Only the last record's last field holds one: it is still found.
  std::string last =
      DbfBuilder().Field("T", 'C', 4).Record({"WXYZ"}).Record({"ABCD"}).Build();
  last[last.rfind("ABCD") + 3] = '\0';
  TDbf_File tail;
  ASSERT_TRUE(tail.Open(last));
  ASSERT_TRUE(tail.GoRecord(0));
  EXPECT_EQ(tail.Text(0), "WXYZ");
  ASSERT_TRUE(tail.GoRecord(1));
  EXPECT_EQ(tail.Text(0), "ABC");
}

TEST(DbfFileTest, OneAndTwoTailBytesBothGiveThreeFields) {
  for (int tail : {1, 2}) {
    SCOPED_TRACE(tail);
    TDbf_File dbf = OpenTable(DbfBuilder()
                                  .HeaderTail(tail)
                                  .Field("A", 'C', 3)
                                  .Field("B", 'N', 4)
                                  .Field("C", 'C', 2)
                                  .Record({"xyz", "12", "pq"}, '*')
                                  .Record({"uvw", "34", "rs"}));
    EXPECT_EQ(dbf.FieldIndex("C"), 2);
    EXPECT_EQ(dbf.Cell(3), "");
    ASSERT_TRUE(dbf.GoRecord(0));
    EXPECT_EQ(ReadField(dbf, 0).text, "xyz");
    EXPECT_EQ(ReadField(dbf, 1).number, 12.0);
    EXPECT_EQ(ReadField(dbf, 2).text, "pq");
    ASSERT_TRUE(dbf.GoRecord(1));
    EXPECT_EQ(ReadField(dbf, 0).text, "uvw");
    EXPECT_EQ(ReadField(dbf, 2).text, "rs");
  }
}

TEST(DbfFileTest, ATextIsReadWholeUpToAZeroByte) {
  TDbf_File dbf =
      OpenTable(DbfBuilder()
                    .Field("C49", 'C', 49)
                    .Field("C50", 'C', 50)
                    .Field("NUM", 'N', 60)
                    .Field("ZERO", 'C', 60)
                    .Record({"ABC", "ABC", "42", std::string("AB\0CD", 5)}));
  ASSERT_TRUE(dbf.GoRecord(0));
  Read text = ReadField(dbf, 0);
  EXPECT_EQ(text.text, "ABC" + std::string(46, ' '));
  EXPECT_EQ(text.number, 0.0);
  EXPECT_EQ(ReadField(dbf, 1).text, "ABC" + std::string(47, ' '));

  Read number = ReadField(dbf, 2);
  EXPECT_EQ(number.number, 42.0);
  EXPECT_EQ(number.text, std::string(58, ' ') + "42");

  // A zero byte ends the stored text.
  EXPECT_EQ(ReadField(dbf, 3).text, "AB");
  EXPECT_EQ(dbf.Cell(3).size(), 60u);
}

TEST(DbfFileTest, NumericFieldsReadTheLongestDecimalBeginning) {
  const double kHuge = HUGE_VAL;
  struct Case {
    std::string stored;
    double value;
  } const cases[] = {
      {"   123.45", 123.45},
      {"-7", -7.0},
      {".5", 0.5},
      {"1.5E2", 150.0},
      {"12,50", 12.0},
      {"", 0.0},
      {"***", 0.0},
      {"+3", 3.0},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"1e+5", 1e5},
      {"5.", 5.0},
      {"-.5e-1", -0.05},
      {"1.2.3", 1.2},
      {"0x10", 0.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"-", 0.0},
      {".", 0.0},
      {"- 5", 0.0},
      {"+-3", 0.0},
      {"\t\v\f\r\n42", 42.0},
      {"7 8", 7.0},
      {"3abc", 3.0},
      {std::string("12\0x9", 5), 12.0},
      // Out of range as strtod has it: overflow gives HUGE_VAL, underflow
      // zero, and what a denormal can hold stays.
      {"1e309", kHuge},
      {"-1e309", -kHuge},
      {"100000e304", kHuge},
      {"1e99999999999", kHuge},
      {"1e-400", 0.0},
      {"0.001e-322", 0.0},
      {"1000e-327", 0.0},
      {"1e-99999999999", 0.0},
      {"0e99999999999", 0.0},
      {"0.00001e309", 1e304},
      {"1e-310", 1e-310},
  };
  DbfBuilder builder;
  builder.Field("V", 'N', 20);
  for (const Case& c : cases)
    builder.Record({c.stored});
  TDbf_File dbf = OpenTable(builder);
  for (int32_t i = 0; i < dbf.RecordCount(); ++i) {
    SCOPED_TRACE(cases[i].stored);
    ASSERT_TRUE(dbf.GoRecord(i));
    EXPECT_EQ(dbf.Number(0), cases[i].value);
  }
}

// Every numeric text, common or not, must give strtod's value to the bit.
TEST(DbfFileTest, NumericFieldsGiveStrtodsValue) {
  // clang-format off
  std::vector<std::string> texts = {
      "0", "-0", "00", "-0.00", ".5", "-.5", "5.", "1234.56", "-1234.56",
      "0.1", "0.3", "2.675", "1.005", "99999.99", "99990", "99990.5",
      "999999999999999", "9999999999999999", "99999999999999.9",
      "9999999999999.99", "0.000000000000001", "0.0000000000000001",
      "123456789012345", "1234567890123456", "12345678901234567890",
      "9007199254740993", "000000000000000000001.5", "1.500000000000000",
      "1.5000000000000000", "-999999999", "-999999999.00", "2147483648",
      "12.5   ", "  12.5  ", "+12.5", "1e3", "1.5E-2", "12,50", "1.2.3",
      "- 5", "\t7", "1e", "1e+", "0.1e1", "4294967296.5", ""};
  // clang-format on
  TestRandom random(99);
  auto next = [&random](uint64_t n) { return random.Below(n); };
  for (int i = 0; i < 2000; ++i) {
    // Amounts with cents, whole numbers, and digits around the point.
    texts.push_back(std::to_string(next(100000000)) + "." +
                    std::to_string(next(100)));
    texts.push_back(std::to_string(next(1000000000)));
    std::string digits;
    for (uint64_t n = 1 + next(18); n > 0; --n)
      digits += "0123456789"[next(10)];
    digits.insert(next(digits.size() + 1), 1, '.');
    texts.push_back(next(2) ? "-" + digits : digits);
  }
  // Fields of every width around the eight bytes the blanks in front are
  // skipped by, each text that fits blank-padded in front of it.
  for (const uint8_t width : {1, 2, 7, 8, 9, 12, 15, 16, 17, 24, 30}) {
    std::vector<std::string> fitting;
    DbfBuilder builder;
    builder.Field("V", 'N', width);
    for (const std::string& text : texts) {
      if (text.size() <= width) {
        fitting.push_back(text);
        builder.Record({text});
      }
    }
    TDbf_File dbf = OpenTable(builder);
    for (int32_t i = 0; i < dbf.RecordCount(); ++i) {
      SCOPED_TRACE(fitting[i] + " in a field of " + std::to_string(width));
      ASSERT_TRUE(dbf.GoRecord(i));
      const double value = std::strtod(fitting[i].c_str(), nullptr);
      const Read read = ReadField(dbf, 0);
      EXPECT_EQ(read.number, value);
      EXPECT_EQ(std::signbit(read.number), std::signbit(value));
    }
  }
}

TEST(DbfFileTest, FieldIndexMatchesWholeNamesByteForByte) {
  TDbf_File dbf = OpenTable(DbfBuilder()
                                .Field("TIN", 'C', 10)
                                .Field("NP", 'N', 5)
                                .Field("NP", 'C', 5)
                                .Field("ABCDEFGHIJK", 'n', 4)
                                .Field("", 'C', 1)
                                .Record({"1", "2", "x", "3"}));
  const struct {
    std::string name;
    int32_t index;
  } cases[] = {
      {"TIN", 0},         {"NP", 1},          {"np", -1},
      {"", -1},           {"TI", -1},         {"TINX", -1},
      {"ABCDEFGHIJK", 3}, {"ABCDEFGHIJ", -1}, {std::string("TIN\0", 4), -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dbf.FieldIndex(c.name), c.index) << c.name;

  ASSERT_TRUE(dbf.GoRecord(0));
  EXPECT_EQ(dbf.Number(dbf.FieldIndex("NP")), 2.0);
  // Lower-case "n" is a text field.
  const int32_t lower = dbf.FieldIndex("ABCDEFGHIJK");
  EXPECT_EQ(dbf.Text(lower), "3   ");
  EXPECT_EQ(dbf.Number(lower), 0.0);

  // A name the table lacks, and indexes outside it, read nothing.
  for (int32_t index : {dbf.FieldIndex("np"), -1, 5}) {
    EXPECT_EQ(dbf.Number(index), 0.0) << index;
    EXPECT_EQ(dbf.Text(index), "") << index;
    EXPECT_EQ(dbf.Cell(index), "") << index;
  }
}

TEST(DbfFileTest, LastRecordWithoutEndMarkKeepsAllItsBytes) {
  DbfBuilder builder;
  builder.EndMark(false)
      .Field("TIN", 'C', 4)
      .Field("S_DOX", 'N', 6)
      .Record({"AAAA", "1"})
      .Record({"BBBB", "123456"}, '*')
      .Record({"CCCC", "654321"});
  TDbf_File dbf = OpenTable(builder);
  // Record 1 carries the next record's flag in its final byte; the last one
  // has no byte after it.
  ASSERT_TRUE(dbf.GoRecord(1));
  ASSERT_TRUE(dbf.GoRecord(2));
  EXPECT_EQ(ReadField(dbf, 0).text, "CCCC");
  EXPECT_EQ(ReadField(dbf, 1).number, 654321.0);
}

TEST(DbfFileTest, RefusesTablesOutsideTheDataModel) {
  DbfBuilder builder;
  builder.Field("TIN", 'C', 10)
      .Field("NP", 'N', 5)
      .Record({"A", "1"})
      .Record({"B", "2"});
  const std::string good = builder.Build();
  const size_t descriptors_end = 32 + 32 * 2;
  const struct {
    const char* what;
    std::function<void(std::string*)> damage;
  } cases[] = {
      {"no bytes", [](std::string* image) { image->clear(); }},
      {"short header", [](std::string* image) { image->resize(31); }},
      {"short descriptors",
       [&](std::string* image) { image->resize(descriptors_end - 1); }},
      {"header length 31", [](std::string* image) { PutLe16(image, 8, 31); }},
      {"negative header length",
       [](std::string* image) { PutLe16(image, 8, 0x8000); }},
      {"descriptors past the end",
       [](std::string* image) { PutLe16(image, 8, 0x7FFF); }},
      {"record length 0", [](std::string* image) { PutLe16(image, 10, 0); }},
      {"negative record length",
       [](std::string* image) { PutLe16(image, 10, 0xFFFF); }},
      {"fields longer than the record",
       [](std::string* image) { PutLe16(image, 10, 15); }},
      {"dBASE 7",
       [&](std::string* image) {
         *image = DbfBuilder(builder).Dbase7().Build();
       }},
      {"dBASE 7's version without dBASE III's terminator",
       [&](std::string* image) {
         (*image)[0] = 0x04;
         (*image)[descriptors_end] = ' ';
       }},
      {"dBASE II", [](std::string* image) { (*image)[0] = 0x02; }},
      {"no version of a table", [](std::string* image) { (*image)[0] = 0x01; }},
      {"negative record count",
       [](std::string* image) { PutLe32(image, 4, 0xFFFFFFFF); }},
      {"one record too many", [](std::string* image) { PutLe32(image, 4, 3); }},
      {"records far past the end",
       [](std::string* image) {
         PutLe32(image, 4, 0x7FFFFFFF);
         PutLe16(image, 10, 0x7FFF);
       }},
      {"last record cut short",
       [](std::string* image) { image->resize(image->size() - 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = good;
    c.damage(&image);
    TDbf_File dbf;
    ASSERT_TRUE(dbf.Open(good));
    EXPECT_FALSE(dbf.Open(image));
    // The header alone tells, before the file is read whole.
    DbfLayout layout;
    EXPECT_FALSE(
        ReadDbfLayout(std::string_view(image).substr(0, kDbfLongestHeader),
                      image.size(), &layout));
    // A refused table leaves nothing of the one before.
    EXPECT_EQ(dbf.RecordCount(), 0);
    EXPECT_FALSE(dbf.GoRecord(0));
    EXPECT_EQ(dbf.FieldIndex("TIN"), -1);
  }
  DbfLayout layout;
  EXPECT_TRUE(ReadDbfLayout(good, good.size(), &layout));
  // A file of 2 GiB or more is no table, whatever its first bytes say.
  EXPECT_FALSE(ReadDbfLayout(good, uint64_t{1} << 31, &layout));
}

TEST(DbfFileTest, TheFieldsEndAtTheTerminatorWhateverFollowsIt) {
  // A table of a database container keeps, after the terminator, the
  // 263-byte path of the container, which the header length counts.
  const std::string plain = DbfBuilder()
                                .Field("TIN", 'C', 10)
                                .Field("NP", 'N', 5)
                                .Record({"A", "1"})
                                .Record({"B", "2"})
                                .Build();
  const size_t terminator = 32 + 32 * 2;
  std::string backlink(263, '\0');
  backlink.replace(0, 19, "..\\data\\payroll.dbc");
  std::string linked = plain;
  linked.insert(terminator + 1, backlink);
  linked[0] = 0x30;
  PutLe16(&linked, 8, static_cast<uint16_t>(terminator + 1 + 263));
  TDbf_File dbf;
  ASSERT_TRUE(dbf.Open(linked));
  EXPECT_EQ(dbf.Layout().fields.size(), 2u);
  EXPECT_EQ(dbf.FieldIndex("NP"), 1);
  ASSERT_TRUE(dbf.GoRecord(1));
  EXPECT_EQ(ReadField(dbf, 0).text, "B         ");
  EXPECT_EQ(ReadField(dbf, 1).number, 2.0);
  // Without a terminator the header length tells the fields, as ever.
  std::string unterminated = plain;
  unterminated[terminator] = ' ';
  ASSERT_TRUE(dbf.Open(unterminated));
  EXPECT_EQ(dbf.Layout().fields.size(), 2u);
}

}  // namespace

TEST(DbfFileTest, ADbaseIIILayoutIsReadWhateverItsVersionByte) {
  // dBASE 7's version bytes on dBASE III's layout (Perl's XBase writes 0x04,
  // and 0x84 with a memo) read as any other version of that layout does.
  for (uint8_t version : {0x03, 0x04, 0x84, 0x8C, 0x30, 0x83, 0xF5}) {
    SCOPED_TRACE(version);
    TDbf_File dbf = OpenTable(DbfBuilder()
                                  .Version(version)
                                  .Field("TIN", 'C', 10)
                                  .Field("NP", 'N', 5)
                                  .Record({"2987654321", "7"}));
    EXPECT_EQ(dbf.Layout().fields.size(), 2u);
    ASSERT_TRUE(dbf.GoRecord(0));
    EXPECT_EQ(ReadField(dbf, 0).text, "2987654321");
    EXPECT_EQ(ReadField(dbf, 1).number, 7.0);
  }
  // What dBASE 7 itself writes is laid out otherwise, whatever it holds.
  TDbf_File dbf;
  EXPECT_FALSE(dbf.Open(DbfBuilder()
                            .Dbase7()
                            .Field("TIN", 'C', 10)
                            .Field("NP", 'N', 5)
                            .Record({"2987654321", "7"})
                            .Build()));
}

TEST(DbfFileTest, ALongTextFieldIsReadAtItsTrueLength) {
  // A text of 300 bytes stores 44 as its length and 1 as its decimals; the
  // fields after it lie 256 bytes further on than the low bytes say.
  const std::string note(300, 'n');
  const std::string image = DbfBuilder()
                                .Field("NP", 'N', 5)
                                .LongText("NOTE", 300)
                                .Field("TIN", 'C', 10)
                                .Record({"7", note, "2987654321"})
                                .Build();
  TDbf_File dbf;
  ASSERT_TRUE(dbf.Open(image));
  ASSERT_TRUE(dbf.GoRecord(0));
  EXPECT_EQ(dbf.Layout().fields[1].length, 300u);
  EXPECT_EQ(dbf.Layout().fields[2].offset, 305u);
  EXPECT_EQ(ReadField(dbf, 0).number, 7.0);
  EXPECT_EQ(ReadField(dbf, 1).text, note);
  EXPECT_EQ(ReadField(dbf, 2).text, "2987654321");

  // Where the plain lengths fill the record, a text's decimals byte is only
  // that: a field of 10 bytes.
  std::string plain = DbfBuilder()
                          .Field("TIN", 'C', 10)
                          .Field("NP", 'N', 5)
                          .Record({"2987654321", "7"})
                          .Build();
  plain[32 + 17] = 1;
  ASSERT_TRUE(dbf.Open(plain));
  ASSERT_TRUE(dbf.GoRecord(0));
  EXPECT_EQ(dbf.Layout().fields[0].length, 10u);
  EXPECT_EQ(ReadField(dbf, 1).number, 7.0);

  // Where neither reading fills it, the plain one stands, and the fields
  // leave the record's end unread.
  std::string neither = image;
  PutLe16(&neither, 10, 1 + 5 + 300 + 10 - 1);
  DbfLayout layout;
  ASSERT_TRUE(ReadDbfLayout(neither, neither.size(), &layout));
  EXPECT_EQ(layout.fields[1].length, 44u);
}
