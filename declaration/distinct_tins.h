// The distinct tax numbers of the rows table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"

/// A set of texts in which texts equal by TextEquals count once.
class DistinctTins {
 public:
  /// An empty set.
  DistinctTins();
  /// Makes room for `count` more texts ahead of time.
  void Reserve(size_t count);
  /// Adds `text`; an equal text, letter case ignored, is counted once.
  void Add(std::string_view text);
  /// The number of distinct texts added.
  int32_t Count();

 private:
  struct Free {
    void operator()(void* memory) const { std::free(memory); }
  };
  // The texts added, as entries (see distinct_tins.cc), go into the bucket
  // that the high bits of their hash choose, in blocks taken from one pool.
  // Count looks each bucket's entries up in a table of their own, small
  // enough to stay in the processor's cache: a table of a million tax
  // numbers is looked up at random, and each lookup waits for memory.
  static constexpr int kBucketBits = 8;
  static constexpr size_t kBlockEntries = 64;
  static constexpr uint32_t kNoBlock = UINT32_MAX;
  struct Bucket {
    uint32_t first = kNoBlock;         // its first block
    uint32_t last = kNoBlock;          // the block being filled
    size_t last_fill = kBlockEntries;  // entries in the last block
    size_t count = 0;                  // entries in all its blocks
  };

  uint64_t TextEntry(std::string_view text, uint64_t* hash);
  std::string_view Held(uint64_t entry) const;
  uint64_t HashOf(uint64_t entry) const;
  uint32_t TakeBlock();
  void GrowPool(size_t block_count);
  void GrowTable(size_t slot_count);
  bool LookUp(uint64_t entry, size_t slot_mask);

  Bucket buckets_[size_t{1} << kBucketBits];
  // The blocks of entries, used_blocks_ of pool_blocks_ taken; next_ links
  // each block of a bucket to the one after it.
  LargeMemory pool_memory_;
  uint64_t* pool_ = nullptr;
  size_t pool_blocks_ = 0;
  size_t used_blocks_ = 0;
  std::vector<uint32_t> next_;
  // The texts added that are not short digit strings, each with its case
  // folded and its length in front of it, one after another. Grown by
  // realloc, which can move large memory without copying it.
  std::unique_ptr<char[], Free> texts_;
  size_t texts_size_ = 0;
  size_t texts_capacity_ = 0;
  // The open-addressing table Count looks one bucket's entries up in, of a
  // power of two slots, at most half full: 0 for a free slot, else an
  // entry.
  std::vector<uint64_t> table_;
  unsigned char fold_[256];  // FoldCase of every byte
};
