#include "declaration/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An output that keeps what it is given, write by write.
class KeptOutput : public OutputFile {
 public:
  bool Write(std::string_view bytes) override {
    ++writes;
    kept.append(bytes);
    return true;
  }
  bool Replace(const std::string&, SaveError*) override { return true; }
  PlaceResult PlaceNew(const std::string&, SaveError*) override {
    return PlaceResult::kPlaced;
  }
  std::string kept;
  int writes = 0;
};

// What a cell's byte becomes in the declaration, from the rules of XML.
std::string Escaped(unsigned char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\r':
      return "&#13;";
    case '\n':
      return "&#10;";
    case '\t':
      return "\t";
    case 0x98:
      return "?";  // no character in code page 1251
    default:
      return c < 0x20 ? "?" : std::string(1, static_cast<char>(c));
  }
}

// A tag end of `text`.
TagEnd MakeTagEnd(std::string_view text) {
  TagEnd tag_end{};
  tag_end.size = static_cast<uint8_t>(text.copy(tag_end.chars, TagEnd::kRoom));
  return tag_end;
}

// Every byte, alone, first, last, and amid runs of bytes that stay as they
// are, short and long, between the line's start and end.
TEST(DocumentTest, EscapesEveryByteOfACell) {
  const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz";
  const ShortText start("\t\t<T1RXXXXG02 ROWNUM=\"");
  const TagEnd tag_end = MakeTagEnd("12\">");
  const ShortText end("</T1RXXXXG02>\r\n");
  for (int c = 0; c < 256; ++c) {
    for (const size_t before : {0u, 1u, 7u, 16u, 33u}) {
      for (const size_t after : {0u, 1u, 9u}) {
        Document doc;
        std::string cell = plain.substr(0, before);
        cell += static_cast<char>(c);
        cell += plain.substr(0, after);
        cell += static_cast<char>(c);
        doc.AddTextRowLine(start, tag_end, cell, end);
        const std::string expected = "\t\t<T1RXXXXG02 ROWNUM=\"12\">" +
                                     plain.substr(0, before) + Escaped(c) +
                                     plain.substr(0, after) + Escaped(c) +
                                     "</T1RXXXXG02>\r\n";
        EXPECT_EQ(doc.bytes(), expected)
            << "byte " << c << " after " << before << " before " << after;
      }
    }
  }
}

// Lines far longer than the buffer, most of them of escapes, stream into the
// output whole, with every append making its own room.
TEST(DocumentTest, LongLinesOfEscapesStreamWhole) {
  KeptOutput out;
  Document doc;
  doc.AttachOutput(&out);
  std::string expected;
  for (const size_t length : {0u, 1u, 7u, 300u, 70000u, 1u << 20, 3u}) {
    const std::string cell(length, '&');
    doc.AddTextRowLine(ShortText("<E>"), MakeTagEnd(""), cell,
                       ShortText(cell.substr(0, length % 30) + "\r\n"));
    doc.AddParts({"<F>", cell.substr(0, length % 33), "</F>"});
    expected += "<E>";
    for (size_t i = 0; i < length; ++i)
      expected += "&amp;";
    expected.append(cell, 0, length % 30).append("\r\n<F>");
    expected.append(cell, 0, length % 33).append("</F>\r\n");
  }
  ASSERT_TRUE(doc.Flush());
  EXPECT_EQ(out.kept, expected);
  EXPECT_GT(out.writes, 1);
  EXPECT_TRUE(doc.bytes().empty());
}

// Every length of piece, the short ones included, lands whole and in order.
TEST(DocumentTest, AppendsPiecesOfEveryLength) {
  Document doc;
  std::string expected;
  const std::string source =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t length = 0; length <= source.size(); ++length) {
    doc.Append(std::string_view(source).substr(0, length));
    doc.AddParts({std::string_view(source).substr(length), "|"});
    expected.append(source).append("|\r\n");
  }
  EXPECT_EQ(doc.bytes(), expected);
}

// A document given a room holds its bytes there, and again there once they
// were taken, until they outgrow it; then they move out whole, and what is
// added later follows them.
TEST(DocumentTest, HoldsItsBytesInItsRoomUntilTheyOutgrowIt) {
  // Exactly the room's size, so that the address sanitizer sees a write
  // past it.
  std::vector<char> room(64);
  Document doc;
  doc.HoldIn(room);
  Document taken;
  doc.Add("taken out");
  taken.Take(&doc);
  EXPECT_EQ(taken.bytes(), "taken out\r\n");
  std::string expected;
  bool outgrown = false;
  for (int i = 0; i < 20; ++i) {
    doc.AddParts({"line ", std::to_string(i)});
    expected += "line " + std::to_string(i) + "\r\n";
    const bool in_room = doc.bytes().data() == room.data();
    EXPECT_EQ(in_room, expected.size() <= room.size()) << i;
    outgrown = outgrown || !in_room;
    EXPECT_EQ(doc.bytes(), expected);
  }
  EXPECT_TRUE(outgrown);
  EXPECT_EQ(taken.bytes(), "taken out\r\n");
}

}  // namespace

// A row line made with moves of fixed size holds exactly its parts, numbers
// short and long written in their place, after tag ends of every length,
// line after line; a line begun and never ended leaves nothing behind.
TEST(DocumentTest, RowLinesHoldExactlyTheirParts) {
  const ShortText start("\t\t<T1RXXXXG03A ROWNUM=\"");
  const ShortText end("</T1RXXXXG03A>\r\n");
  const std::string tag_ends = "-2147483648\">";
  Document doc;
  std::string expected;
  for (const double value :
       {0.0, 5.0, -0.5, 1234.56, 123456789012.25, 1e20, -1e300, 99990.0}) {
    const NumberText number =
        value == 5.0 ? FormatInteger(5) : FormatMoney(value);
    for (size_t length = 0; length <= tag_ends.size(); ++length) {
      TagEnd tag_end;
      std::memset(tag_end.chars, '#', TagEnd::kRoom);
      tag_end.size = static_cast<uint8_t>(
          tag_ends.copy(tag_end.chars, length, tag_ends.size() - length));
      // A line given up after its cell was written.
      number.view().copy(
          doc.BeginRowLine(start, tag_end, NumberText::kCapacity),
          NumberText::kCapacity);
      char* const cell = doc.BeginRowLine(start, tag_end, number.view().size());
      doc.EndRowLine(cell + number.view().copy(cell, NumberText::kCapacity),
                     end);
      expected.append(start.view())
          .append(tag_end.view())
          .append(number.view())
          .append(end.view());
    }
  }
  EXPECT_EQ(doc.bytes(), expected);
  EXPECT_THROW(ShortText(std::string(ShortText::kRoom + 1, 'x')),
               std::length_error);
}
