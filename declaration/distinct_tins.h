// The distinct tax numbers of the rows table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/memory.h"

/// A set of texts in which texts equal by TextEquals count once.
class DistinctTins {
 public:
  /// An empty set.
  DistinctTins();
  /// Makes room for `count` distinct texts ahead of time.
  void Reserve(size_t count);
  /// Adds `text` unless an equal text, letter case ignored, is held.
  void Add(std::string_view text);
  /// The number of distinct texts added.
  int32_t Count();

 private:
  struct Free {
    void operator()(void* memory) const { std::free(memory); }
  };

  void Settle();
  std::string_view Held(uint64_t entry) const;
  void InsertDigits(uint64_t entry, uint64_t hash);
  void Insert(std::string_view key, uint64_t hash);
  void Resize(size_t slot_count);

  // The texts held that are not short digit strings, each with its case
  // folded and its length in front of it, one after another. Grown by
  // realloc, which can move large memory without copying it.
  std::unique_ptr<char[], Free> texts_;
  size_t texts_size_ = 0;
  size_t texts_capacity_ = 0;
  // An open-addressing table, at most three quarters full: 0 for a free slot,
  // else a text (see distinct_tins.cc). Fresh zero memory, touched only
  // where used; slots_ points into slot_memory_.
  LargeMemory slot_memory_;
  uint64_t* slots_ = nullptr;
  size_t slot_count_ = 0;
  size_t count_ = 0;
  unsigned char fold_[256];  // FoldCase of every byte
  // Texts added but not yet looked up: digit strings as their slots, others
  // folded, one after another, with their ends; each with its hash. They are
  // looked up together, after the table's memory for each has been asked for,
  // so that the waits for memory overlap.
  std::string pending_;
  struct Pending {
    uint64_t hash;
    uint64_t digits;  // the slot of a digit string, else 0
    size_t end;
  };
  static constexpr size_t kBatch = 16;
  Pending pending_keys_[kBatch];
  size_t pending_count_ = 0;
};
