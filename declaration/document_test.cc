#include "declaration/document.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// An output that keeps what it is given, write by write.
class KeptOutput : public OutputFile {
 public:
  bool Write(std::string_view bytes) override {
    ++writes;
    kept.append(bytes);
    return true;
  }
  PlaceResult PlaceIfFree(const std::string&, SaveError*) override {
    return PlaceResult::kPlaced;
  }
  bool Replace(const std::string&, const std::function<SaveError()>&,
               SaveError*) override {
    return true;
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

// Every byte, alone, first, last, and amid runs of bytes that stay as they
// are, short and long, between the line's start and end.
TEST(DocumentTest, EscapesEveryByteOfACell) {
  const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int c = 0; c < 256; ++c) {
    for (const size_t before : {0u, 1u, 7u, 16u, 33u}) {
      for (const size_t after : {0u, 1u, 9u}) {
        Document doc;
        std::string cell = plain.substr(0, before);
        cell += static_cast<char>(c);
        cell += plain.substr(0, after);
        cell += static_cast<char>(c);
        doc.AddRowLine("\t\t<T1RXXXXG02 ROWNUM=\"", "12", cell,
                       "</T1RXXXXG02>");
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
    doc.AddRowLine("<E>", "", cell, cell.substr(0, length % 30));
    doc.AddParts({"<F>", cell.substr(0, length % 33), "</F>"});
    expected += "<E>\">";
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

}  // namespace
