/*
 * Checks how a file's bytes become lines: the choice of code page, the line breaks, the cut at a
 * zero byte, and what happens when the read fails. Most tests go through one helper that puts the
 * bytes into a fake platform and returns the loaded lines; the last two use the platform directly,
 * to lock a file or look at the recorded read.
 */
#include "settings/text_file.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "text/cp1251.h"

namespace {

std::vector<std::string> Load(const std::string& bytes) {
  FakePlatform platform;
  platform.AddFile("f.xml", bytes);
  TStringList list;
  // Shows up in every result if loading adds to the list instead of replacing it.
  list.Add("stale");
  EXPECT_TRUE(LoadTextFile(platform, "f.xml", &list));
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list.Strings(i));
  return lines;
}

using Lines = std::vector<std::string>;

const char kCp1251Header[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

TEST(LoadTextFileTest, PhraseSelectsCp1251AnywhereElseUtf8) {
  // "Полтава" in cp1251 and in UTF-8.
  const std::string cp1251 = "\xCF\xEE\xEB\xF2\xE0\xE2\xE0";
  const std::string utf8 = "Полтава";
  // Ties the two spellings together first, since the expectations below use the cp1251 one for
  // both kinds of input.
  ASSERT_EQ(Utf8ToCp1251(utf8), cp1251);

  EXPECT_EQ(Load(std::string(kCp1251Header) + "\r\n<A>" + cp1251 + "</A>\r\n"),
            (Lines{kCp1251Header, "<A>" + cp1251 + "</A>"}));
  // The phrase counts on any line, not only the first.
  EXPECT_EQ(
      Load("<A>" + cp1251 + "</A>\n<?xml encoding=\"windows-1251\"?>"),
      (Lines{"<A>" + cp1251 + "</A>", "<?xml encoding=\"windows-1251\"?>"}));
  EXPECT_EQ(Load("<?xml encoding=\"utf-8\"?>\n<A>" + utf8 + "</A>"),
            (Lines{"<?xml encoding=\"utf-8\"?>", "<A>" + cp1251 + "</A>"}));

  // Written otherwise, the phrase does not count: cp1251 letters are
  // malformed UTF-8 and arrive as "?".
  for (const char* header :
       {"encoding=\"WINDOWS-1251\"", "encoding='windows-1251'",
        "encoding = \"windows-1251\""}) {
    // Each of the seven letters is a lead byte with no continuation byte after it, so each gives
    // its own question mark.
    EXPECT_EQ(Load(std::string(header) + "\n" + cp1251),
              (Lines{header, "???????"}))
        << header;
  }
}

TEST(LoadTextFileTest, AsciiIsTheSameEitherWay) {
  std::string body = "\n<TIN>123</TIN>\n";
  // The body starts with a line break, so the element is at index 1, after the header.
  EXPECT_EQ(Load(std::string(kCp1251Header) + body)[1], "<TIN>123</TIN>");
  EXPECT_EQ(Load("<?xml?>" + body)[1], "<TIN>123</TIN>");
}

// The mark's three bytes decode to one character that cp1251 lacks, hence a single question mark.
TEST(LoadTextFileTest, ByteOrderMarkStaysOnTheFirstLine) {
  EXPECT_EQ(Load("\xEF\xBB\xBF<A>1</A>\r\n<B>2</B>"),
            (Lines{"?<A>1</A>", "<B>2</B>"}));
}

TEST(LoadTextFileTest, LineBreaksOfEveryKind) {
  Lines expected{"a", "b", "c"};
  for (const char* text :
       {"a\r\nb\r\nc\r\n", "a\nb\nc\n", "a\rb\rc\r", "a\r\nb\nc", "a\rb\r\nc"})
    EXPECT_EQ(Load(text), expected) << text;
  // Two equal breaks in a row enclose an empty line; only CR LF counts as one break.
  EXPECT_EQ(Load("a\n\nb\r\rc"), (Lines{"a", "", "b", "", "c"}));
  EXPECT_EQ(Load(""), Lines{});
}

TEST(LoadTextFileTest, ZeroByteEndsTheText) {
  EXPECT_EQ(Load(std::string("a\nb", 3) + std::string(1, '\0') + "c\nd"),
            (Lines{"a", "b"}));
  // The length is given because a plain literal would end at its leading zero byte.
  EXPECT_EQ(Load(std::string("\0abc", 4)), Lines{});
  // The phrase after the zero byte is not seen.
  std::string bytes = std::string("\xCF\n", 2) + '\0' + kCp1251Header;
  // Read as cp1251, the byte 0xCF would have come through unchanged; the question mark proves
  // UTF-8 was chosen.
  EXPECT_EQ(Load(bytes), Lines{"?"});
}

TEST(LoadTextFileTest, MissingOrLockedFileLeavesTheListAlone) {
  FakePlatform platform;
  platform.AddFile("locked.xml", "<A>1</A>");
  platform.locked["locked.xml"] = ReadStatus::kInUse;
  TStringList list;
  list.Add("kept");
  EXPECT_FALSE(LoadTextFile(platform, "none.xml", &list));
  EXPECT_FALSE(LoadTextFile(platform, "locked.xml", &list));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), "kept");
}

TEST(LoadTextFileTest, OpensExclusively) {
  FakePlatform platform;
  platform.AddFile("f.xml", "x");
  TStringList list;
  ASSERT_TRUE(LoadTextFile(platform, "f.xml", &list));
  ASSERT_EQ(platform.reads.size(), 1u);
  EXPECT_TRUE(platform.reads[0].second);
}

}  // namespace
