// The distinct tax numbers of the rows table.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"

/// A set of texts in which texts equal by TextEquals count once. Texts are
/// added through parts, each holding what it adds, so that two threads may
/// add at once, each through its own part, while the texts added stay
/// within the room Reserve made. Count counts the parts together.
class DistinctTins {
 public:
  /// The parts texts are added through.
  static constexpr int kParts = 2;

  /// An empty set.
  DistinctTins();
  /// Makes room for `count` more texts ahead of time, added through any
  /// parts; while nothing is added.
  void Reserve(size_t count);
  /// Adds `text` through part `part` (0 <= part < kParts); an equal text,
  /// letter case ignored, is counted once, whatever part it came through.
  void Add(std::string_view text, int part = 0);
  /// The number of distinct texts added through every part; while nothing
  /// is added.
  int32_t Count();

 private:
  struct Free {
    void operator()(void* memory) const { std::free(memory); }
  };
  // The texts added, as entries (see distinct_tins.cc), go into the bucket
  // their entry chooses, in the part they came through, in blocks taken
  // from a pool. A text of up to ten digits, the common tax number, takes
  // 32 bits; any other, 64. Count looks each bucket's entries up, of both
  // kinds and in every part, in a table of their own, small enough to stay
  // in the processor's cache: a table of a million tax numbers is looked
  // up at random, and each lookup waits for memory.
  static constexpr int kBucketBits = 8;
  static constexpr size_t kBuckets = size_t{1} << kBucketBits;
  static constexpr size_t kBlockBytes = 512;
  static constexpr uint32_t kNoBlock = UINT32_MAX;
  struct Bucket {
    uint32_t first = kNoBlock;  // its first block
    uint32_t last = kNoBlock;   // the block being filled
    size_t last_room = 0;       // entries the last block has room for
    size_t count = 0;           // entries in all its blocks
  };
  // The blocks of entries of one width, used of blocks taken; next links
  // each block of a bucket to the one after it. The parts take blocks at
  // once, so the count of those taken is atomic; the pool only grows where
  // one part adds. In large pages where `large_pages`: a million tax
  // numbers are thousands of small pages.
  template <typename Entry>
  struct Pool {
    static constexpr size_t kBlockEntries = kBlockBytes / sizeof(Entry);
    explicit Pool(bool large_pages) : large_pages(large_pages) {}
    /// Room for `count` more entries in `buckets` buckets, each of which
    /// may leave a block partly filled.
    void Reserve(size_t count, size_t buckets);
    /// Appends `entry` to `bucket`'s blocks.
    void Append(Bucket* bucket, Entry entry);
    uint32_t TakeBlock();
    void Grow(size_t block_count);

    const bool large_pages;
    LargeMemory large_memory;
    std::unique_ptr<Entry[], Free> small_memory;
    Entry* entries = nullptr;
    size_t blocks = 0;
    std::atomic<size_t> used{0};
    std::vector<uint32_t> next;
  };
  // What one part holds: its buckets of each width, and the texts added
  // through it that are not short digit strings, each with its case folded
  // and its length in front of it, one after another. Grown by realloc,
  // which can move large memory without copying it.
  struct Part {
    Bucket short_buckets[kBuckets];
    Bucket long_buckets[kBuckets];
    std::unique_ptr<char[], Free> texts;
    size_t texts_size = 0;
    size_t texts_capacity = 0;
  };

  uint64_t TextEntry(int part, std::string_view text, uint64_t* hash);
  std::string_view Held(uint64_t entry) const;
  uint64_t HashOf(uint64_t entry) const;
  template <typename Entry>
  void LookUpAll(const Pool<Entry>& pool, const Bucket& bucket,
                 size_t* slot_count, size_t* held);
  void GrowTable(size_t slot_count);
  bool LookUp(uint64_t entry, size_t slot_mask);

  Part parts_[kParts];
  // The tax numbers take most of the room: in large pages. Other texts are
  // few, or none: in small ones, so that a few of them cost no large page.
  Pool<uint32_t> short_pool_{true};
  Pool<uint64_t> long_pool_{false};
  // The open-addressing table Count looks one bucket's entries up in, of a
  // power of two slots, at most half full: 0 for a free slot, else an
  // entry in its 64-bit form.
  std::vector<uint64_t> table_;
  unsigned char fold_[256];  // FoldCase of every byte
};
