#include "text/byte_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

// Whether the bytes of `bytes` from `begin` up to `end` hold a zero byte,
// searched the plain way.
bool PlainHasZero(std::string_view bytes, size_t begin, size_t end) {
  return bytes.substr(begin, end - begin).find('\0') != std::string_view::npos;
}

TEST(ByteBlockTest, FindsZeroBytesHoweverTheBlockWasWritten) {
  constexpr size_t kStretch = ByteBlock::kZeroStretch;
  const size_t size = 3 * kStretch + 100;
  // Zero bytes at the edges of stretches and of the block, and none.
  const std::vector<std::vector<size_t>> zero_sets = {
      {}, {0}, {kStretch - 1}, {kStretch}, {2 * kStretch + 5}, {size - 1}};
  // Ranges that start and end inside stretches, on their edges, and span
  // them.
  const std::pair<size_t, size_t> ranges[] = {
      {0, size},
      {0, kStretch},
      {1, kStretch - 1},
      {kStretch - 1, kStretch + 1},
      {kStretch + 1, 3 * kStretch},
      {2 * kStretch + 6, size},
      {size - 1, size},
      {7, 7},
  };
  for (const std::vector<size_t>& zeros : zero_sets) {
    std::string bytes(size, 'a');
    for (const size_t at : zeros)
      bytes[at] = '\0';
    // Written and not noted; written whole, in pieces that split stretches
    // or in pieces of two, each piece noted once written; copied; and
    // appended in pieces.
    std::vector<ByteBlock> blocks;
    ByteBlock unnoted(size);
    std::memcpy(unnoted.data(), bytes.data(), size);
    blocks.push_back(std::move(unnoted));
    for (const size_t piece : {size, kStretch / 3, 2 * kStretch}) {
      ByteBlock block(size);
      for (size_t at = 0; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        std::memcpy(block.data() + at, bytes.data() + at, n);
        block.NoteWritten(at, n);
      }
      blocks.push_back(std::move(block));
    }
    blocks.push_back(ByteBlock::CopyOf(bytes));
    ByteBlock appended;
    for (size_t at = 0; at < size; at += 40000)
      appended.Append(std::string_view(bytes).substr(at, 40000));
    blocks.push_back(std::move(appended));
    // A stretch found free of zeros, then written again with one.
    ByteBlock rewritten = ByteBlock::CopyOf(std::string(size, 'a'));
    std::memcpy(rewritten.data(), bytes.data(), size);
    rewritten.NoteWritten(kStretch / 2, size - kStretch / 2);
    if (zeros.empty() || zeros[0] >= kStretch / 2)
      blocks.push_back(std::move(rewritten));

    for (size_t b = 0; b < blocks.size(); ++b) {
      ASSERT_EQ(blocks[b].view(), bytes);
      for (const auto& [begin, end] : ranges) {
        EXPECT_EQ(blocks[b].HasZero(begin, end),
                  PlainHasZero(bytes, begin, end))
            << "block " << b << ", zeros " << testing::PrintToString(zeros)
            << ", bytes " << begin << " to " << end;
      }
    }
  }
}

}  // namespace
