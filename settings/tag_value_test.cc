/*
 * Checks the tag lookup on small tables of lines and on one very long line. The cases fix which
 * line supplies the value and which near matches are passed over.
 */
#include "settings/tag_value.h"

#include <gtest/gtest.h>

namespace {

TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList list;
  for (const char* line : lines)
    list.Add(line);
  return list;
}

// An empty element ends the search with an empty value, while a self-closing one is passed over
// and a later line answers. Only the first closing tag on a line is looked at, so a line where it
// comes before the opening tag is skipped even though a whole element follows.
TEST(TagValueTest, Cases) {
  struct Case {
    std::initializer_list<const char*> lines;
    const char* key;
    const char* expected;
  } cases[] = {
      {{"\t\t<TIN>1234567890</TIN>"}, "TIN", "1234567890"},
      {{"  <TIN>1234567890</TIN> \r"}, "TIN", "1234567890"},
      {{"<NAME>A &amp; B</NAME>"}, "NAME", "A &amp; B"},
      {{"<NAME>  spaced  </NAME>"}, "NAME", "  spaced  "},
      {{"<NAME></NAME>", "<NAME>later</NAME>"}, "NAME", ""},
      {{"<NAME/>", "<NAME>later</NAME>"}, "NAME", "later"},
      {{"<NAME lang=\"uk\">x</NAME>"}, "NAME", ""},
      {{"</NAME><NAME>x</NAME>", "<NAME>second</NAME>"}, "NAME", "second"},
      {{"<NAME>one</NAME><NAME>two</NAME>"}, "NAME", "one"},
      {{"<NAME>runs on", "and on</NAME>"}, "NAME", ""},
      {{"<C_STI_TIN>39876543</C_STI_TIN>"}, "C_STI", ""},
      {{"<C_STI_TIN>39876543</C_STI_TIN>", "<C_STI>1628</C_STI>"},
       "C_STI",
       "1628"},
      {{"<tin>1</tin>"}, "TIN", ""},
      {{"<TIN>1</TIN>"}, "tin", ""},
      {{"<TIN >1</TIN >", "<TIN>2</TIN>"}, "TIN ", "1"},
      {{"<TIN>1</TIN>"}, "TIN ", ""},
      {{"<TIN>1</TIN>"}, "", ""},
      {{"< >1</ >"}, " \t", ""},
      {{}, "TIN", ""},
      {{"prefix <TIN>7</TIN> suffix"}, "TIN", "7"},
  };
  for (const Case& c : cases) {
    TStringList list = Lines(c.lines);
    EXPECT_EQ(TagValue(list, c.key), c.expected)
        << "key '" << c.key << "', first line '"
        << (list.Count() ? list.Strings(0) : "") << "'";
  }
}

TEST(TagValueTest, MegabyteLine) {
  // 4 << 20 is 4,194,304 bytes of value on a single line.
  std::string big(4 << 20, 'x');
  TStringList list;
  list.Add("<NAME>" + big + "</NAME>");
  EXPECT_EQ(TagValue(list, "NAME"), big);
  // An absent tag makes the search run through the whole line.
  EXPECT_EQ(TagValue(list, "TIN"), "");
}

}  // namespace
