#include "declaration/distinct_tins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test.h"
#include "text/text.h"

namespace {

// The count the list of first-met texts gives, TextEquals deciding.
class NaiveDistinct {
 public:
  void Add(const std::string& text) {
    for (const std::string& held : held_)
      if (TextEquals(held, text))
        return;
    held_.push_back(text);
  }
  int32_t Count() const { return static_cast<int32_t>(held_.size()); }

 private:
  std::vector<std::string> held_;
};

// Short texts from a few letters in both cases (Latin and code page 1251
// Cyrillic), digits and bytes that have no other case, so that many are
// equal but for case, some are exactly equal and many are digits only.
std::vector<std::string> Texts(int count) {
  static const char kLetters[] =
      "aB0123456789\xC0\xE0\xA8\xB8\xB2\xB3 \x00\xFF\xDF";
  const std::string alphabet(kLetters, sizeof kLetters - 1);
  std::vector<std::string> texts;
  TestRandom random(7);
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (uint64_t n = random.Below(12); n > 0; --n)
      text += alphabet[random.Below(alphabet.size())];
    texts.push_back(text);
  }
  return texts;
}

TEST(DistinctTinsTest, CountsTextsEqualButForCaseOnce) {
  const std::vector<std::string> texts = Texts(6000);
  DistinctTins distinct;
  NaiveDistinct naive;
  for (size_t i = 0; i < texts.size(); ++i) {
    distinct.Add(texts[i]);
    naive.Add(texts[i]);
    // Counting in between must not lose or double what comes after.
    if (i % 997 == 0 || i + 1 == texts.size()) {
      ASSERT_EQ(distinct.Count(), naive.Count()) << "after " << i + 1;
    }
  }
  EXPECT_GT(naive.Count(), 1000);
  EXPECT_LT(naive.Count(), 6000);
}

// Texts of up to 18 characters, mostly digits, each of the others a byte
// just outside the digits or a letter, and many of them met again: those of
// ten digits are held as integers, any other as a text.
TEST(DistinctTinsTest, CountsLongDigitStringsAndTheirNeighbours) {
  static const char kOthers[] = "/:Aa \xFA\x06";
  TestRandom random(11);
  std::vector<std::string> seen;
  DistinctTins distinct;
  NaiveDistinct naive;
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    if (!seen.empty() && random.Below(3) == 0) {
      text = seen[random.Below(seen.size())];
    } else {
      for (uint64_t n = 1 + random.Below(18); n > 0; --n)
        text += random.Below(12) == 0
                    ? kOthers[random.Below(sizeof kOthers - 1)]
                    : static_cast<char>('0' + random.Below(10));
      seen.push_back(text);
    }
    distinct.Add(text);
    naive.Add(text);
  }
  EXPECT_EQ(distinct.Count(), naive.Count());
  EXPECT_GT(naive.Count(), 3000);
}

// Millions of tax numbers with every first digit and a hundred thousand
// shorter numbers, each met twice; and one text met a hundred thousand times
// is one.
TEST(DistinctTinsTest, CountsMillionsAndManyRepeats) {
  DistinctTins distinct;
  constexpr int64_t kNumbers = 2400000;
  constexpr int kShort = 100000;
  for (int pass = 0; pass < 2; ++pass) {
    for (int64_t n = 0; n < kNumbers; ++n)
      distinct.Add(std::to_string(1000000000 + n * 3739));
    for (int n = 0; n < kShort; ++n)
      distinct.Add(std::to_string(n));
  }
  EXPECT_EQ(distinct.Count(), kNumbers + kShort);

  DistinctTins repeated;
  for (int i = 0; i < 100000; ++i) {
    repeated.Add("1234567890");
    repeated.Add(i % 2 ? "AB123456" : "ab123456");
  }
  repeated.Add("1234567891");
  EXPECT_EQ(repeated.Count(), 3);
}

TEST(DistinctTinsTest, CountsEdgeCases) {
  const std::string long_text(300, 'x');
  const struct {
    const char* name;
    std::vector<std::string> texts;
    int32_t count;
  } cases[] = {
      {"nothing", {}, 0},
      {"leading zeros", {"7", "07", "007", "7", "07", "0", "00"}, 5},
      {"eight digits and a byte beside them",
       {"12345678", "12345678", "1234567/", "1234567:", "12345680", "/2345678",
        ":2345678", "123456789", "1234567890123456",
        "123456789012345:", "1234567890123460", "1234567890123456"},
       10},
      {"ten digits and eleven",
       {"1234567890", "01234567890", "1234567890", "9999999999", "09999999999",
        "0000000000", "00000000000", "0000000000", "1", "0000000001"},
       8},
      {"17 and 18 digits",
       {"12345678901234567", "12345678901234567", "123456789012345678",
        "123456789012345678", "99999999999999999", "999999999999999999"},
       4},
      {"digits and letters", {"1a", "1A", "1", "a1", "A1"}, 3},
      {"Cyrillic in both cases",
       {"\xCF\xD0\xC8", "\xEF\xF0\xE8", "\xEF\xD0\xE8", "abc", "ABC", "Abc"},
       2},
      {"the empty text is not a blank", {"", " ", "", "  "}, 3},
      {"empty and long",
       {"", "", long_text, std::string(300, 'X'), long_text + "y",
        std::string(8, 'x'), std::string(9, 'x')},
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DistinctTins distinct;
    for (const std::string& text : c.texts)
      distinct.Add(text);
    EXPECT_EQ(distinct.Count(), c.count);
  }
}

}  // namespace
