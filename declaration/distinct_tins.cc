#include "declaration/distinct_tins.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/memory.h"
#include "text/text.h"

namespace {

// A 64-bit hash of `bytes`, eight at a time.
uint64_t Hash(std::string_view bytes) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes.size();
  const char* p = bytes.data();
  size_t n = bytes.size();
  for (;; p += 8, n -= 8) {
    uint64_t word = 0;
    std::memcpy(&word, p, n < 8 ? n : 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    if (n <= 8)
      break;
  }
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// A text of up to ten digits, the common tax number, has a short entry, 32
// bits: its value, below 2^34, is mixed by a multiplication that is one to
// one on 34-bit numbers; the high 8 bits of that choose the bucket, and the
// entry holds the low 26 bits and, below them, the length. Any other text
// has a long entry, 64 bits, in the bucket the high bits of its hash
// choose. A text of 11 to 17 digits is held as itself: this flag, the
// length from bit 57 on and the digits' value below. Any other lies in the
// texts of the part it came through, and its entry holds a tag from its
// hash from bit 40 to bit 62, the part in bit 39 and its offset in the
// part's texts plus 1 below. No entry is 0. In Count's table a short entry
// is the digits flag and its 32 bits: a long entry with the flag has a
// length of 11 or more from bit 57 on, so none is equal to it.
constexpr uint64_t kDigitsFlag = uint64_t{1} << 63;
constexpr size_t kMostDigits = 17;
constexpr size_t kShortDigits = 10;
constexpr uint64_t kValueMask = (uint64_t{1} << 57) - 1;
constexpr int kShortValueBits = 34;
constexpr int kShortLowBits = kShortValueBits - 8;
constexpr uint64_t kShortMix = 0x2545F4914F6CDD1Dull;  // odd
static_assert(9999999999ull < uint64_t{1} << kShortValueBits);
constexpr int kOffsetBits = 40;
constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;
constexpr int kPartShift = kOffsetBits - 1;
constexpr uint64_t kPartOffsetMask = (uint64_t{1} << kPartShift) - 1;

// An entry's mark of a hash: its high bits.
uint64_t Tag(uint64_t hash) {
  return (hash >> (kOffsetBits + 1)) << kOffsetBits;
}

// Whether the eight bytes of `word` are all digits: each has the high
// half 3, and keeps it when 6 is added.
bool AllDigits(uint64_t word) {
  constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ull;
  return ((word & kHighHalves) |
          (((word + 0x0606060606060606ull) & kHighHalves) >> 4)) ==
         0x3333333333333333ull;
}

// The value of the eight digits of `word`, the first in its lowest byte:
// pairs, then fours, then all eight.
uint64_t EightDigitsValue(uint64_t word) {
  word -= 0x3030303030303030ull;
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFull;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFull;
  return (word * 10000 + (word >> 32)) & 0xFFFFFFFFull;
}

// The entry of a text of 1 to kMostDigits digits; 0 for any other text. A
// tax number's ten digits are read eight at a time where the processor
// keeps the first byte lowest.
uint64_t DigitsEntry(std::string_view text) {
  const size_t n = text.size();
  if (n == 0 || n > kMostDigits)
    return 0;
  uint64_t value = 0;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (!AllDigits(word))
        return 0;
      value = value * 100000000 + EightDigitsValue(word);
    }
  }
  for (; i < n; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return kDigitsFlag | (uint64_t{n} << 57) | value;
}

// The hash of a digits entry.
uint64_t MixedEntry(uint64_t entry) {
  entry *= 0x9E3779B97F4A7C15ull;
  return entry ^ (entry >> 32);
}

template <typename T>
T* Allocated(void* memory) {
  if (!memory)
    throw std::bad_alloc();
  return static_cast<T*>(memory);
}

}  // namespace

DistinctTins::DistinctTins() {
  for (int c = 0; c < 256; ++c)
    fold_[c] = FoldCase(static_cast<unsigned char>(c));
}

void DistinctTins::Reserve(size_t count) {
  static_assert(kParts <= 2, "an entry has one bit for its part");
  static_assert(kShortValueBits - kShortLowBits == kBucketBits);
  short_pool_.Reserve(count, kParts * kBuckets);
  long_pool_.Reserve(count, kParts * kBuckets);
}

void DistinctTins::Add(std::string_view text, int part) {
  // Digits have no other case; two other texts are equal with case ignored
  // exactly when their folded forms are equal byte for byte.
  Part& held = parts_[part];
  uint64_t entry = DigitsEntry(text);
  if (entry != 0 && text.size() <= kShortDigits) {
    constexpr uint64_t kShortMask = (uint64_t{1} << kShortValueBits) - 1;
    const uint64_t mixed = ((entry & kValueMask) * kShortMix) & kShortMask;
    const uint64_t low = mixed & ((uint64_t{1} << kShortLowBits) - 1);
    short_pool_.Append(&held.short_buckets[mixed >> kShortLowBits],
                       static_cast<uint32_t>(low << 4 | text.size()));
    return;
  }
  uint64_t hash;
  if (entry != 0)
    hash = MixedEntry(entry);
  else
    entry = TextEntry(part, text, &hash);
  long_pool_.Append(&held.long_buckets[hash >> (64 - kBucketBits)], entry);
}

int32_t DistinctTins::Count() {
  // A bucket's table is made for all its entries, up to a size that stays
  // in the cache, and grows while it fills: a bucket of one text met a
  // million times needs no table of a million slots.
  constexpr size_t kMostFirstSlots = size_t{1} << 14;
  size_t distinct = 0;
  for (size_t b = 0; b < kBuckets; ++b) {
    size_t count = 0;
    for (const Part& part : parts_)
      count += part.short_buckets[b].count + part.long_buckets[b].count;
    if (count == 0)
      continue;
    size_t slot_count = 16;
    while (slot_count < 2 * count && slot_count < kMostFirstSlots)
      slot_count *= 2;
    table_.assign(slot_count, 0);
    size_t held = 0;
    for (const Part& part : parts_) {
      LookUpAll(short_pool_, part.short_buckets[b], &slot_count, &held);
      LookUpAll(long_pool_, part.long_buckets[b], &slot_count, &held);
    }
    distinct += held;
  }
  return static_cast<int32_t>(distinct);
}

template <typename Entry>
void DistinctTins::LookUpAll(const Pool<Entry>& pool, const Bucket& bucket,
                             size_t* slot_count, size_t* held) {
  constexpr size_t kBlockEntries = Pool<Entry>::kBlockEntries;
  size_t left = bucket.count;
  for (uint32_t block = bucket.first; left > 0; block = pool.next[block]) {
    const Entry* entries = pool.entries + size_t{block} * kBlockEntries;
    const size_t n = std::min(left, kBlockEntries);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t entry = sizeof(Entry) == sizeof(uint64_t)
                                 ? entries[i]
                                 : kDigitsFlag | entries[i];
      if (!LookUp(entry, *slot_count - 1))
        continue;
      // At most half full.
      if (2 * ++*held > *slot_count) {
        *slot_count *= 2;
        GrowTable(*slot_count);
      }
    }
    left -= n;
  }
}

uint64_t DistinctTins::TextEntry(int part, std::string_view text,
                                 uint64_t* hash) {
  // The folded text goes to the end of the part's texts, its length in
  // front, seven bits a byte, low bits first.
  Part& held = parts_[part];
  const size_t offset = held.texts_size;
  const size_t most = offset + text.size() + 10;
  if (most > held.texts_capacity) {
    const size_t capacity =
        std::max({most, 2 * held.texts_capacity, size_t{1} << 16});
    // The texts held stay held where realloc fails.
    char* const grown =
        Allocated<char>(std::realloc(held.texts.get(), capacity));
    static_cast<void>(held.texts.release());
    held.texts.reset(grown);
    held.texts_capacity = capacity;
  }
  char* out = held.texts.get() + offset;
  for (size_t length = text.size();; length >>= 7) {
    *out++ = static_cast<char>((length & 0x7F) | (length > 0x7F ? 0x80 : 0));
    if (length <= 0x7F)
      break;
  }
  for (const char c : text)
    *out++ = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
  held.texts_size = out - held.texts.get();
  if (held.texts_size >= kPartOffsetMask)
    throw std::bad_alloc();
  *hash = Hash(std::string_view(out - text.size(), text.size()));
  return Tag(*hash) | (uint64_t{static_cast<unsigned>(part)} << kPartShift) |
         (offset + 1);
}

std::string_view DistinctTins::Held(uint64_t entry) const {
  const char* held = parts_[(entry >> kPartShift) & 1].texts.get() +
                     (entry & kPartOffsetMask) - 1;
  size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = static_cast<unsigned char>(*held++);
    length |= static_cast<size_t>(byte & 0x7F) << shift;
    if (byte < 0x80)
      break;
  }
  return std::string_view(held, length);
}

uint64_t DistinctTins::HashOf(uint64_t entry) const {
  return entry & kDigitsFlag ? MixedEntry(entry) : Hash(Held(entry));
}

template <typename Entry>
void DistinctTins::Pool<Entry>::Reserve(size_t count, size_t buckets) {
  const size_t needed =
      used + (count + kBlockEntries - 1) / kBlockEntries + buckets;
  if (needed > blocks)
    Grow(needed);
}

template <typename Entry>
void DistinctTins::Pool<Entry>::Append(Bucket* bucket, Entry entry) {
  if (bucket->last_room == 0) {
    const uint32_t block = TakeBlock();
    if (bucket->last == kNoBlock)
      bucket->first = block;
    else
      next[bucket->last] = block;
    bucket->last = block;
    bucket->last_room = kBlockEntries;
  }
  entries[(bucket->last + 1) * kBlockEntries - bucket->last_room--] = entry;
  ++bucket->count;
}

template <typename Entry>
uint32_t DistinctTins::Pool<Entry>::TakeBlock() {
  // Past the room Reserve made, only one part adds.
  if (used.load(std::memory_order_relaxed) == blocks)
    Grow(std::max<size_t>(2 * blocks, 2 * kParts * kBuckets));
  return static_cast<uint32_t>(used.fetch_add(1, std::memory_order_relaxed));
}

template <typename Entry>
void DistinctTins::Pool<Entry>::Grow(size_t block_count) {
  if (block_count >= kNoBlock || block_count > SIZE_MAX / kBlockBytes)
    throw std::bad_alloc();
  const size_t bytes = block_count * kBlockBytes;
  LargeMemory large;
  std::unique_ptr<Entry[], Free> small;
  Entry* grown;
  if (large_pages) {
    large = LargeMemory(bytes);
    grown = static_cast<Entry*>(large.data());
  } else {
    small.reset(Allocated<Entry>(std::calloc(bytes, 1)));
    grown = small.get();
  }
  const size_t taken = used.load(std::memory_order_relaxed);
  if (taken > 0)
    std::memcpy(grown, entries, taken * kBlockBytes);
  next.resize(block_count, kNoBlock);
  large_memory = std::move(large);
  small_memory = std::move(small);
  entries = grown;
  blocks = block_count;
}

void DistinctTins::GrowTable(size_t slot_count) {
  std::vector<uint64_t> grown(slot_count, 0);
  for (const uint64_t entry : table_) {
    if (entry == 0)
      continue;
    size_t slot = HashOf(entry) & (slot_count - 1);
    while (grown[slot] != 0)
      slot = (slot + 1) & (slot_count - 1);
    grown[slot] = entry;
  }
  table_ = std::move(grown);
}

bool DistinctTins::LookUp(uint64_t entry, size_t slot_mask) {
  // The low bits of the hash choose the slot. (A long entry's bucket came
  // from the high ones; a short entry's from its value, mixed apart from
  // this hash.)
  for (size_t slot = HashOf(entry) & slot_mask;;
       slot = (slot + 1) & slot_mask) {
    const uint64_t held = table_[slot];
    if (held == 0) {
      table_[slot] = entry;
      return true;
    }
    if (held == entry)
      return false;
    if (((held ^ entry) & ~kOffsetMask) == 0 && !(entry & kDigitsFlag) &&
        Held(held) == Held(entry))
      return false;
  }
}
