#include "text/byte_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ByteBlockTest, KeepsWhatIsWrittenShortenedAndAppended) {
  // A block read whole, shortened where the file ended early, and grown by
  // pieces where it went on: small pieces within the room, and one larger
  // than the room twice over.
  ByteBlock block(5);
  std::memcpy(block.data(), "abcde", 5);
  block.Shorten(4);
  std::string expected = "abcd";
  EXPECT_EQ(block.view(), expected);
  for (const std::string& piece :
       {std::string("x"), std::string(), std::string(3, 'y'),
        std::string(100, 'z'), std::string(7, 'w')}) {
    block.Append(piece);
    expected += piece;
    EXPECT_EQ(block.view(), expected);
  }
  EXPECT_EQ(ByteBlock::CopyOf(expected).view(), expected);
  EXPECT_EQ(ByteBlock::CopyOf("").size(), 0u);
  ByteBlock empty;
  empty.Append("q");
  EXPECT_EQ(empty.view(), "q");
}

}  // namespace
