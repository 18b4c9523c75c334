#include "text/text.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/test.h"

namespace {

TEST(TrimText, RemovesControlsAndSpacesAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {std::string("\0\x01\x1f \x20", 5), ""},
      {"  abc  ", "abc"},
      {"\tA B\r\n", "A B"},
      {"a\t\tb", "a\t\tb"},
      {"abc\xA0", "abc\xA0"},  // no-break space stays
      {"\xA0 x \xA0", "\xA0 x \xA0"},
      {" \x21 ", "\x21"},  // '!' is the first byte kept
      {"\x7F", "\x7F"},
      {" \xCF\xF0\xE8\xE2\xB3\xF2 ", "\xCF\xF0\xE8\xE2\xB3\xF2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrimText(c.text), c.want) << "text: '" << c.text << "'";
}

// A stretch of `text` from `start` for `count`, and what the operation gives.
struct StretchCase {
  const char* text;
  int start;
  int count;
  const char* want;
};

TEST(SubText, CutsWithinTheText) {
  const StretchCase cases[] = {
      {"2650", 1, 2, "26"},
      {"2650", 3, 2, "50"},
      {"2650", 3, 5, "50"},
      {"2650", 5, 2, ""},
      {"2650", 4, 1, "0"},
      {"2650", 1, 0, ""},
      {"2650", 2, -1, ""},
      {"2650", 0, 2, "26"},  // start 0 counts as 1, count unchanged
      {"2650", -7, 3, "265"},
      {"2650", INT_MIN, 1, "2"},
      {"2650", 2, INT_MAX, "650"},
      {"2650", INT_MAX, INT_MAX, ""},
      {"", 1, 1, ""},
      {"20130115", 7, 2, "15"},
      {"201301", 7, 2, ""},
  };
  for (const StretchCase& c : cases)
    EXPECT_EQ(SubText(c.text, c.start, c.count), c.want)
        << c.text << " from " << c.start << " for " << c.count;
}

TEST(FindText, IsOneBasedExactAndCaseSensitive) {
  struct Case {
    const char* text;
    const char* pattern;
    int want;
  };
  const Case cases[] = {
      {"<TIN>123</TIN>", "<TIN>", 1},
      {"  <TIN>123</TIN>", "</TIN>", 11},
      {"<tin>123</tin>", "<TIN>", 0},
      {"\xCF\xF0\xE8", "\xEF\xF0\xE8", 0},  // Пр.. against пр..
      {"abcabc", "c", 3},
      {"abc", "abcd", 0},
      {"abc", "abc", 1},
      {"abc", "", 0},
      {"", "", 0},
      {"", "a", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindText(c.text, c.pattern), c.want)
        << "'" << c.pattern << "' in '" << c.text << "'";
}

TEST(DeleteText, RemovesAStretchWithinTheText) {
  const StretchCase cases[] = {
      {"abcdef", 2, 3, "aef"},
      {"abcdef", 5, 100, "abcd"},
      {"abcdef", 1, INT_MAX, ""},
      {"abcdef", 6, 1, "abcde"},
      {"abcdef", 0, 2, "abcdef"},
      {"abcdef", -1, 2, "abcdef"},
      {"abcdef", 7, 1, "abcdef"},
      {"abcdef", INT_MAX, 1, "abcdef"},
      {"abcdef", 2, 0, "abcdef"},
      {"abcdef", 2, -3, "abcdef"},
      {"", 1, 1, ""},
  };
  for (const StretchCase& c : cases) {
    std::string text = c.text;
    DeleteText(text, c.start, c.count);
    EXPECT_EQ(text, c.want)
        << c.text << " from " << c.start << " for " << c.count;
  }
}

// Every upper/lower pair of the code page's Latin and Cyrillic letters.
std::vector<std::pair<unsigned char, unsigned char>> CasePairs() {
  std::vector<std::pair<unsigned char, unsigned char>> pairs = {
      {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
      {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
      {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
  };
  for (int c = 'A'; c <= 'Z'; ++c)
    pairs.emplace_back(c, c + 32);
  for (int c = 0xC0; c <= 0xDF; ++c)
    pairs.emplace_back(c, c + 32);
  return pairs;
}

TEST(FoldCase, FoldsEveryLetterPairAndNothingElse) {
  std::array<bool, 256> is_letter{};
  for (auto [upper, lower] : CasePairs()) {
    EXPECT_EQ(FoldCase(upper), lower) << std::hex << int{upper};
    EXPECT_EQ(FoldCase(lower), lower) << std::hex << int{lower};
    std::string u(1, static_cast<char>(upper));
    std::string l(1, static_cast<char>(lower));
    EXPECT_TRUE(TextEquals(u, l)) << std::hex << int{upper};
    EXPECT_TRUE(TextEquals(l, u)) << std::hex << int{lower};
    is_letter[upper] = is_letter[lower] = true;
  }
  for (int c = 0; c < 256; ++c) {
    if (!is_letter[c]) {
      EXPECT_EQ(FoldCase(c), c) << std::hex << c;
    }
  }
}

TEST(TextEquals, IgnoresLetterCaseOnly) {
  struct Case {
    std::string a;
    std::string b;
    bool want;
  };
  const Case cases[] = {
      {"S_NAR", "s_nar", true},
      {"T1RXXXXG08", "t1rxxxxg08", true},
      {"", "", true},
      {"", " ", false},
      {"0", "0", true},
      {"0", "O", false},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"\xCF\xF0\xE8\xE2\xB2\xF2", "\xEF\xD0\xC8\xC2\xB3\xD2", true},  // ПривІт
      {"\xA5\xAA\xAF", "\xB4\xBA\xBF", true},                          // ҐЄЇ
      {"\xA8", "\xC5", false},       // Ё is not Е
      {"\xB2", "I", false},          // Cyrillic І is not Latin I
      {"ab\xAD\x63", "abc", false},  // the soft hyphen counts
      {std::string("a\0b", 3), std::string("a\0B", 3), true},
      {std::string("a\0b", 3), "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextEquals(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(FormatInteger, WritesPlainDecimal) {
  struct Case {
    int32_t n;
    const char* want;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-3, "-3"},
      {99990, "99990"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatInteger(c.n), c.want);
}

TEST(FormatMoney, RoundsTheExactValueHalvesToEven) {
  struct Case {
    double x;
    const char* want;
  };
  const Case cases[] = {
      {0.0, "0.00"},
      {1234.5, "1234.50"},
      {1234.567, "1234.57"},
      {0.125, "0.12"},  // exact half, down to even
      {0.375, "0.38"},  // exact half, up to even
      {2.675, "2.67"},  // held just below 2.675
      {1.005, "1.00"},  // held just below 1.005
      {0.615, "0.61"},  // held just below 0.615
      {0.005, "0.01"},  // held just above 0.005
      {-0.125, "-0.12"},
      {-2.675, "-2.67"},
      {-1234.567, "-1234.57"},
      {-0.001, "-0.00"},  // the sign survives rounding to zero
      {-0.004999, "-0.00"},
      {-0.0, "-0.00"},
      {0.001, "0.00"},
      {0.995, "0.99"},     // held just below 0.995
      {9.995, "9.99"},     // held just below 9.995
      {99.995, "100.00"},  // held just above 99.995
      {3000000000.0, "3000000000.00"},
      {-3000000000.0, "-3000000000.00"},
      {123456789012.34, "123456789012.34"},  // wider than the 15-wide field
      {1e20, "100000000000000000000.00"},
      {4503599627370497.0, "4503599627370497.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatMoney(c.x), c.want) << std::hexfloat << c.x;
}

// The common amounts are written by a fast path of their own; every
// amount, common or not, must come out as "%15.2f" trimmed writes it.
TEST(FormatMoney, WritesWhatPrintfWrites) {
  // clang-format off
  const char* const texts[] = {
      "0", "-0", "0.005", "0.015", "0.025", "1.005", "2.675", "0.125",
      "-0.125", "0.375", "99.995", "1234.56", "-1234.565", "1e-300",
      "-1e-300", "0.0049999999", "8796093022207.99", "8796093022208.005",
      "8796093022208", "-8796093022208.01", "17592186044415.995",
      "4503599627370495.5", "1e15", "3000000000", "2147483647.5"};
  // clang-format on
  std::vector<double> values;
  for (const char* text : texts)
    values.push_back(std::strtod(text, nullptr));
  const double limit = 0x1p43;  // where the fast path ends
  for (double near : {limit, -limit})
    for (double step = 0; step < 8; ++step)
      values.push_back(std::nextafter(near, 0.0) - step * 0.001);
  TestRandom random(5);
  auto next = [&random](uint64_t n) { return random.Below(n); };
  for (int i = 0; i < 20000; ++i) {
    // Amounts as texts with four decimals, many of them a decimal half cent
    // that the double holds just above or below, and numbers of every size.
    const std::string text = std::to_string(next(1000000000)) + "." +
                             std::to_string(1000 + next(10000)).substr(1);
    values.push_back(std::strtod(text.c_str(), nullptr) * (next(2) ? 1 : -1));
    values.push_back(std::ldexp(static_cast<double>(next(1u << 31)),
                                static_cast<int>(next(80)) - 60));
  }
  for (const double x : values) {
    char printed[400];
    std::snprintf(printed, sizeof printed, "%15.2f", x);
    EXPECT_EQ(FormatMoney(x), TrimText(printed)) << std::hexfloat << x;
  }
}

TEST(FormatMoney, WritesHugeNumbersWhole) {
  const std::string max(FormatMoney(std::numeric_limits<double>::max()));
  EXPECT_EQ(max.size(), 309u + 3u);
  EXPECT_EQ(max.substr(0, 17), "17976931348623157");
  EXPECT_EQ(max.substr(max.size() - 3), ".00");
  const std::string min(FormatMoney(-std::numeric_limits<double>::max()));
  EXPECT_EQ(min, "-" + max);
}

TEST(FormatMoney, NamesNanAndInfinityBySign) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(FormatMoney(inf), "+INF");
  EXPECT_EQ(FormatMoney(-inf), "-INF");
  EXPECT_EQ(FormatMoney(std::copysign(nan, 1.0)), "+NAN");
  EXPECT_EQ(FormatMoney(std::copysign(nan, -1.0)), "-NAN");
}

TEST(TruncateToInteger, CutsTowardZeroAndWrapsLow32Bits) {
  struct Case {
    double x;
    int32_t want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {-0.5, 0},
      {99999.99, 99999},
      {12.7, 12},
      {-999999999.0, -999999999},
      {2147483647.0, INT32_MAX},
      {2147483647.9, INT32_MAX},
      {-2147483648.0, INT32_MIN},
      {2147483648.0, INT32_MIN},    // 2^31 wraps
      {3000000000.0, -1294967296},  // 3e9 - 2^32
      {4294967296.0, 0},            // 2^32
      {4294967297.5, 1},
      {-4294967297.0, -1},
      {9223372036854774784.0, -1024},  // largest double below 2^63
      {9223372036854775808.0, 0},      // 2^63: outside the 64-bit range
      {-9223372036854775808.0, 0},     // -2^63: its low 32 bits are 0
      {1e300, 0},
      {-1e300, 0},
      {inf, 0},
      {-inf, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TruncateToInteger(c.x), c.want) << std::hexfloat << c.x;
}

TEST(FormatNumber, WritesWholeNumbersAsIntegersAndTheRestAsMoney) {
  struct Case {
    double x;
    const char* want;
    bool whole;
  };
  const Case cases[] = {
      {0.0, "0", true},
      {-0.0, "0", true},
      {12.0, "12", true},
      {-5.0, "-5", true},
      {2147483647.0, "2147483647", true},
      {-2147483648.0, "-2147483648", true},
      {2147483648.0, "2147483648.00", false},  // past 32 bits
      {3000000000.0, "3000000000.00", false},
      {0.5, "0.50", false},
      {1234.5, "1234.50", false},
      {-0.001, "-0.00", false},
  };
  for (const Case& c : cases) {
    bool whole = !c.whole;
    EXPECT_EQ(FormatNumber(c.x, &whole), c.want) << c.x;
    EXPECT_EQ(whole, c.whole) << c.x;
  }
}

// WriteStoredDecimal's text of `stored`, into a room of just the size it
// asks for; empty where it writes none.
std::string StoredDecimal(std::string_view stored, bool* whole) {
  std::vector<char> room(NumberText::kShort);
  const char* const end = WriteStoredDecimal(stored, whole, room.data());
  return end ? std::string(static_cast<const char*>(room.data()), end)
             : std::string();
}

// The common texts of numeric fields are written from their characters:
// what comes out must be what FormatNumber writes of strtod's value, and
// every other text must be left to the reading as a number.
TEST(WriteStoredDecimal, WritesWhatFormatNumberWritesOfStrtodsValue) {
  struct Case {
    const char* stored;
    const char* want;  // "" where the text is left to the reading
    bool whole;
  };
  const Case cases[] = {
      {"0", "0", true},
      {"    0", "0", true},
      {"-0", "0", true},  // zero has no sign
      {"-0.00", "0", true},
      {"0.5", "0.50", false},
      {"-0.5", "-0.50", false},
      {"-0.05", "-0.05", false},
      {"  1500", "1500", true},
      {"1500.00", "1500", true},
      {"1500.", "1500", true},
      {"1500.0", "1500", true},
      {"1234.5", "1234.50", false},
      {"   -185.18", "-185.18", false},
      {"007", "7", true},
      {"0000000000000123.45", "123.45", false},  // zeros in front are free
      {"999999999", "999999999", true},
      {"-999999999.99", "-999999999.99", false},
      {"", "", false},
      {"    ", "", false},
      {"-", "", false},
      {".", "", false},
      {".5", "", false},
      {"-.5", "", false},
      {"+5", "", false},
      {"1000000000", "", false},  // ten digits
      {"1.005", "", false},       // three decimals
      {"12 ", "", false},
      {"1 2", "", false},
      {"\t5", "", false},
      {"- 1", "", false},
      {"--1", "", false},
      {"1e5", "", false},
      {"1,5", "", false},
      {"0x10", "", false},
      {"12.3.4", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    bool whole = !c.whole;
    EXPECT_EQ(StoredDecimal(c.stored, &whole), c.want);
    EXPECT_EQ(whole, *c.want ? c.whole : !c.whole);
  }

  // Texts near the common ones: blanks, a sign, zeros, digits, a point,
  // decimals and at times a stray character, each of them checked against
  // the value strtod reads.
  TestRandom random(17);
  const auto repeat = [&random](char c, uint64_t most) {
    return std::string(random.Below(most + 1), c);
  };
  const std::string digits = "0123456789";
  const std::string strays = " -+.e,x\t";
  int common = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text = repeat(' ', 4);
    if (random.Below(3) == 0)
      text += '-';
    text += repeat('0', 3);
    for (uint64_t n = random.Below(12); n > 0; --n)
      text += digits[random.Below(10)];
    if (random.Below(2) == 0) {
      text += '.';
      for (uint64_t n = random.Below(4); n > 0; --n)
        text += digits[random.Below(10)];
    }
    if (random.Below(8) == 0)
      text.insert(random.Below(text.size() + 1), 1,
                  strays[random.Below(strays.size())]);
    bool whole = false;
    const std::string made = StoredDecimal(text, &whole);
    if (made.empty())
      continue;
    ++common;
    bool want_whole = false;
    const NumberText want =
        FormatNumber(std::strtod(text.c_str(), nullptr), &want_whole);
    ASSERT_EQ(made, want.view()) << '"' << text << '"';
    ASSERT_EQ(whole, want_whole) << '"' << text << '"';
  }
  // Most of them are common: the fast way is taken where it should be.
  EXPECT_GT(common, 200000 / 3);
}

TEST(FormatDate, WritesTheSpecifiersAndCopiesTheRest) {
  const LocalTime morning{2024, 3, 5, 9, 5, 2, 999};
  const LocalTime evening{1999, 12, 31, 23, 59, 59, 0};
  struct Case {
    const char* pattern;
    const LocalTime& time;
    const char* want;
  };
  const Case cases[] = {
      {"ddmmyyyy", morning, "05032024"},
      {"yyyy_mm_dd_hhnnss", morning, "2024_03_05_090502"},
      {"ddmmyyyy", evening, "31121999"},
      {"yyyy_mm_dd_hhnnss", evening, "1999_12_31_235959"},
      {"", morning, ""},
      {"d.m-y", morning, "d.m-y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDate(c.pattern, c.time), c.want) << c.pattern;
}

}  // namespace
