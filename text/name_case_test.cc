#include "text/name_case.h"

#include <gtest/gtest.h>

namespace {

TEST(NameCaseTest, FoldsTheLettersWindowsFolds) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"REPORT.DBF", "report.dbf", true},
      {"Звіт.dbf", "звіт.dbf", true},
      {"ЗВІТ.DBF", "звіт.dbf", true},
      {"ЁЇІЄҐЎ", "ёїієґў", true},
      {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдежзийклмнопрстуфхцчшщъыьэюя",
       true},
      {"ÀÉÎÕÜÇÑØÞ", "àéîõüçñøþ", true},
      {"Ÿ", "ÿ", true},
      {"ŁĄĘŚŹŻĆŃÓ", "łąęśźżćńó", true},
      {"ŇŽŠČĹ", "ňžščĺ", true},
      {"ΑΒΓΔΆΏ", "αβγδάώ", true},
      {"ԱԲԳ", "աբգ", true},
      {"ẠẾỲ", "ạếỳ", true},
      {"ＡＢＣ", "ａｂｃ", true},
      // One letter for one letter: nothing folds to two, or from two.
      {"STRASSE", "straße", false},
      {"ß", "ss", false},
      {"ß", "ẞ", false},
      {"ﬁle", "file", false},
      {"Ĳ", "ĳ", true},
      {"Ĳ", "ij", false},
      // Letters that look alike are still other letters.
      {"A", "А", false},
      {"I", "ı", false},
      {"İ", "i", false},
      {"×", "÷", false},
      {"a.xml", "a.xm", false},
      {"", "", true},
      // Bytes that are no UTF-8 match only themselves.
      {"\xC0", "\xE0", false},
      {"\xD0", "\xD0", true},
      {"\xD0\x90", "\xD0", false},
      {"\xED\xA0\x80", "\xED\xA0\x80", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesEqualIgnoringCase(c.a, c.b), c.same) << c.a << " ~ " << c.b;
    EXPECT_EQ(NamesEqualIgnoringCase(c.b, c.a), c.same) << c.b << " ~ " << c.a;
  }
}

}  // namespace
