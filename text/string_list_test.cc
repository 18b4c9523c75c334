/*
 * Checks how SetText cuts text into lines, by a table of inputs, and that it drops earlier lines.
 * Lines copies a list out through Count and Strings, so one comparison covers both number and
 * content.
 */
#include "text/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list.Strings(i));
  return lines;
}

TEST(TStringList, SetTextCutsAtEveryKindOfBreak) {
  using Lines_ = std::vector<std::string>;
  struct Case {
    std::string text;
    Lines_ want;
  };
  // A break closes the line before it, even an empty one: "\n\n" gives two empty lines, not three.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\na", {"", "a"}},
      {" x \t", {" x \t"}},
      {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.want) << "text: '" << c.text << "'";
  }
}

TEST(TStringList, SetTextReplacesTheLines) {
  TStringList list;
  list.Add("old");
  list.SetText("new\r\n");
  EXPECT_EQ(Lines(list), std::vector<std::string>{"new"});
  // Empty text has nothing to cut, so this shows that the old lines go even then.
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
