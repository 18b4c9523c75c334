/*
 * Checks the cp1251 conversions against two references of its own: byte and code point pairs
 * written out by hand, and a UTF-8 encoder kept apart from the library. The single-character
 * functions are held to literals and to each other, and then serve as the yardstick for the string
 * functions. Malformed UTF-8 goes through one table for both Utf8ToCp1251 and ValidUtf8, so the
 * two must agree on how many marks each bad stretch gives.
 */
#include "text/cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte of the code page, 0x00 to 0xFF in order.
std::string AllBytes() {
  std::string bytes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int c = 0; c < 256; ++c)
    bytes += static_cast<char>(c);
  return bytes;
}

// The UTF-8 form of `cp`, written independently of the code under test.
std::string EncodeUtf8(char32_t cp) {
  std::string out;
  // Expects `cp` up to 0x10FFFF and no surrogate, and checks neither. U+20AC takes the three-byte
  // branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, so E2 82 AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(Cp1251, KnownBytesMapToTheirCharacters) {
  struct Case {
    unsigned char byte;
    char32_t code_point;
  };
  // From 0xC0 on the letters run in step with Unicode, so the ends of the run pin it: 0xDF is
  // 0x0410 + 0x1F = 0x042F.
  const Case cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x0402},
      {0x88, 0x20AC}, {0x98, 0x0098}, {0x99, 0x2122}, {0xA0, 0x00A0},
      {0xA5, 0x0490}, {0xA8, 0x0401}, {0xAA, 0x0404}, {0xAD, 0x00AD},
      {0xAF, 0x0407}, {0xB2, 0x0406}, {0xB3, 0x0456}, {0xB4, 0x0491},
      {0xB5, 0x00B5}, {0xB8, 0x0451}, {0xB9, 0x2116}, {0xBA, 0x0454},
      {0xBF, 0x0457}, {0xC0, 0x0410}, {0xDF, 0x042F}, {0xE0, 0x0430},
      {0xFF, 0x044F},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp1251ToCodePoint(c.byte), c.code_point)
        << std::hex << int{c.byte};
}

TEST(Cp1251, EveryByteRoundTripsThroughUnicode) {
  const std::string bytes = AllBytes();
  for (int c = 0; c < 256; ++c) {
    char32_t cp = Cp1251ToCodePoint(static_cast<unsigned char>(c));
    // Fails if two bytes share a code point, since only one of them could come back.
    EXPECT_EQ(CodePointToCp1251(cp), static_cast<char>(c)) << std::hex << c;
  }
  std::u16string utf16 = Cp1251ToUtf16(bytes);
  // Stops the test on a wrong size, so that the loop below can't index past the end.
  ASSERT_EQ(utf16.size(), 256u);
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(utf16[c], Cp1251ToCodePoint(static_cast<unsigned char>(c)));

  std::string utf8 = Cp1251ToUtf8(bytes);
  std::string expected;
  for (int c = 0; c < 256; ++c)
    expected += EncodeUtf8(Cp1251ToCodePoint(static_cast<unsigned char>(c)));
  EXPECT_EQ(utf8, expected);
  EXPECT_EQ(Utf8ToCp1251(utf8), bytes);
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // Mostly neighbours of characters the page has, such as 0x0099 beside 0x0098. 0x10000 and
  // 0x110000 would pass for U+0000 if cut to 16 bits.
  const char32_t missing[] = {
      0x0080, 0x0099,  0x009F,  0x00C0,   0x00FF,   0x0100,     0x0400, 0x040D,
      0x0450, 0x045D,  0x0460,  0x0492,   0x2010,   0x20AD,     0xFEFF, 0xFFFD,
      0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0x110000, 0xFFFFFFFF,
  };
  for (char32_t cp : missing)
    EXPECT_EQ(CodePointToCp1251(cp), '?') << std::hex << uint32_t{cp};
}

TEST(Utf8ToCp1251, DecodesEveryCodePointToOneByte) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // A surrogate has no UTF-8 form: its three bytes would count as three malformed sequences, not
    // one character.
    if (cp >= 0xD800 && cp <= 0xDFFF)
      continue;
    std::string got = Utf8ToCp1251(EncodeUtf8(cp));
    // ASSERT ends the sweep at the first mismatch instead of reporting up to a million.
    ASSERT_EQ(got, std::string(1, CodePointToCp1251(cp)))
        << std::hex << uint32_t{cp};
  }
}

TEST(Utf8ToCp1251, EachMaximalSubpartOfABadSequenceIsOneMark) {
  struct Case {
    const char* name;
    // A std::string, not a char pointer, so that the zero byte case keeps what follows the zero.
    std::string utf8;
    std::string want;
  };
  // A maximal subpart ends before the first byte that can't continue it: F1 80 80, E1 80 and C2 in
  // the mixed case give one mark each, while ED A0 80 gives three, as A0 may not follow ED.
  const Case cases[] = {
      {"cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD1\x96\xD1\x82",
       "\xCF\xF0\xE8\xE2\xB3\xF2"},
      {"ukrainian letters", "\xD2\x90\xD2\x91\xD0\x84\xD1\x97",
       "\xA5\xB4\xAA\xBF"},
      {"euro and numero", "\xE2\x82\xAC\xE2\x84\x96", "\x88\xB9"},
      {"U+0098 kept", "\xC2\x98", "\x98"},
      {"zero byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"byte-order mark", "\xEF\xBB\xBFx", "?x"},
      {"replacement character", "\xEF\xBF\xBD", "?"},
      {"four-byte character", "\xF0\x9F\x98\x80!", "?!"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "?"},
      {"mixed, as Unicode's example",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a???b?c??d"},
      {"stray continuations", "\x80\xBF", "??"},
      {"overlong two-byte", "\xC0\xAF\xC1\xBF", "????"},
      {"overlong three-byte", "\xE0\x80\xAF", "???"},
      {"overlong four-byte", "\xF0\x80\x80\xAF", "????"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"last before surrogates", "\xED\x9F\xBF", "?"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"impossible leads", "\xF5\xF8\xFC\xFE\xFF", "?????"},
      {"cut short at the end", "ab\xE2\x82", "ab?"},
      {"cut short by ASCII", "\xF0\x9F\x98z", "?z"},
      {"cut short by a lead", "\xD0\xD0\x9F", "?\xCF"},
      {"cp1251 bytes", "\xCF\xF0\xE8\xE2\xB3\xF2", "?????"},  // E2 B3 is one
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.want) << c.name;
    // ValidUtf8 replaces the same stretches by U+FFFD, which comes back as
    // one mark each, and keeps the rest; what it gives is left as it is.
    const std::string valid = ValidUtf8(c.utf8);
    EXPECT_EQ(Utf8ToCp1251(valid), c.want) << c.name;
    EXPECT_EQ(ValidUtf8(valid), valid) << c.name;
  }
  // Compares the bytes themselves, because '?' above can't tell U+FFFD from another character the
  // page lacks. CF is cut short by F0, and F0 by the point, hence two replacements.
  EXPECT_EQ(ValidUtf8("\xD0\x9F/\xCF\xF0.dbf"),
            "\xD0\x9F/\xEF\xBF\xBD\xEF\xBF\xBD.dbf");
}

TEST(Cp1251ToUtf8, WritesEachByteInItsUtf8Form) {
  EXPECT_EQ(Cp1251ToUtf8(""), "");
  // Covers forms of one, two and three bytes: 0x88 is U+20AC and takes three.
  EXPECT_EQ(Cp1251ToUtf8("a\xCF\x88\x98"), "a\xD0\x9F\xE2\x82\xAC\xC2\x98");
  EXPECT_EQ(Cp1251ToUtf16("a\xCF\x88"), u"a\u041F\u20AC");
}

}  // namespace
