#include "declaration/distinct_tins.h"

#include <algorithm>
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

constexpr size_t kFirstSlotCount = 1024;

// The least number of slots that holds `count` texts at most three quarters
// full: fuller, the runs of taken slots grow long; emptier, a million tax
// numbers take many megabytes more than they need.
size_t SlotsFor(size_t count) { return count + (count + 2) / 3; }

// A slot holds a text of 1 to 17 digits, the common tax number, as itself:
// this flag, the length from bit 57 on and the digits' value below. Any other
// text lies in texts_, and its slot holds a tag from its hash from bit 40 to
// bit 62 and its offset in texts_ plus 1 below.
constexpr uint64_t kDigitsFlag = uint64_t{1} << 63;
constexpr size_t kMostDigits = 17;
constexpr int kOffsetBits = 40;
constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;

// The slot's mark of a hash: its high bits, which do not choose the slot.
uint64_t Tag(uint64_t hash) {
  return (hash >> (kOffsetBits + 1)) << kOffsetBits;
}

// The slot of a text of 1 to kMostDigits digits; 0 for any other text.
uint64_t DigitsEntry(std::string_view text) {
  if (text.empty() || text.size() > kMostDigits)
    return 0;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return kDigitsFlag | (uint64_t{text.size()} << 57) | value;
}

// The slot where the run for `hash` starts in a table of `slot_count` slots
// (any count up to 2^32): the low half of the hash scaled to the count, so
// that the high bits stay free for the tag.
size_t SlotOf(uint64_t hash, size_t slot_count) {
  return static_cast<size_t>(((hash & 0xFFFFFFFFu) * slot_count) >> 32);
}

// The slot after `slot`, the last one followed by the first.
size_t NextSlot(size_t slot, size_t slot_count) {
  return slot + 1 == slot_count ? 0 : slot + 1;
}

// The hash of a digits entry.
uint64_t MixedEntry(uint64_t entry) {
  entry *= 0x9E3779B97F4A7C15ull;
  return entry ^ (entry >> 32);
}

// Asks for the memory at `address` to be brought near; a hint only.
void Prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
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
  const size_t slot_count = std::max(kFirstSlotCount, SlotsFor(count));
  if (slot_count > slot_count_)
    Resize(slot_count);
}

void DistinctTins::Add(std::string_view text) {
  // Digits have no other case; two other texts are equal with case ignored
  // exactly when their folded forms are equal byte for byte.
  const uint64_t digits = DigitsEntry(text);
  uint64_t hash;
  if (digits != 0) {
    hash = MixedEntry(digits);
  } else {
    const size_t begin = pending_.size();
    pending_.resize(begin + text.size());
    char* key = pending_.data() + begin;
    for (size_t i = 0; i < text.size(); ++i)
      key[i] = static_cast<char>(fold_[static_cast<unsigned char>(text[i])]);
    hash = Hash(std::string_view(key, text.size()));
  }
  pending_keys_[pending_count_++] = {hash, digits, pending_.size()};

  if (SlotsFor(count_ + pending_count_) > slot_count_)
    Resize(slot_count_ == 0 ? kFirstSlotCount : 2 * slot_count_);
  Prefetch(&slots_[SlotOf(hash, slot_count_)]);
  if (pending_count_ == kBatch)
    Settle();
}

int32_t DistinctTins::Count() {
  Settle();
  return static_cast<int32_t>(count_);
}

void DistinctTins::Settle() {
  size_t begin = 0;
  for (size_t i = 0; i < pending_count_; ++i) {
    const Pending& p = pending_keys_[i];
    if (p.digits != 0)
      InsertDigits(p.digits, p.hash);
    else
      Insert(std::string_view(pending_).substr(begin, p.end - begin), p.hash);
    begin = p.end;
  }
  pending_count_ = 0;
  pending_.clear();
}

std::string_view DistinctTins::Held(uint64_t entry) const {
  // The length, seven bits a byte, low bits first, then the bytes.
  const char* held = texts_.get() + (entry & kOffsetMask) - 1;
  size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = static_cast<unsigned char>(*held++);
    length |= static_cast<size_t>(byte & 0x7F) << shift;
    if (byte < 0x80)
      break;
  }
  return std::string_view(held, length);
}

void DistinctTins::InsertDigits(uint64_t entry, uint64_t hash) {
  size_t slot = SlotOf(hash, slot_count_);
  for (; slots_[slot] != 0; slot = NextSlot(slot, slot_count_)) {
    if (slots_[slot] == entry)
      return;
  }
  slots_[slot] = entry;
  ++count_;
}

void DistinctTins::Insert(std::string_view key, uint64_t hash) {
  const uint64_t tag = Tag(hash);
  size_t slot = SlotOf(hash, slot_count_);
  for (; slots_[slot] != 0; slot = NextSlot(slot, slot_count_)) {
    const uint64_t entry = slots_[slot];
    if ((entry & ~kOffsetMask) == tag && Held(entry) == key)
      return;
  }

  // A new text: appended to the texts, and the free slot found is its own.
  const size_t offset = texts_size_;
  const size_t most = offset + key.size() + 10;
  if (most > texts_capacity_) {
    const size_t capacity =
        std::max({most, 2 * texts_capacity_, size_t{1} << 16});
    texts_.reset(Allocated<char>(std::realloc(texts_.release(), capacity)));
    texts_capacity_ = capacity;
  }
  char* out = texts_.get() + offset;
  for (size_t length = key.size();; length >>= 7) {
    *out++ = static_cast<char>((length & 0x7F) | (length > 0x7F ? 0x80 : 0));
    if (length <= 0x7F)
      break;
  }
  if (!key.empty())
    std::memcpy(out, key.data(), key.size());
  texts_size_ = out + key.size() - texts_.get();
  if (texts_size_ >= kOffsetMask)
    throw std::bad_alloc();
  slots_[slot] = tag | (offset + 1);
  ++count_;
}

void DistinctTins::Resize(size_t slot_count) {
  // A million tax numbers are thousands of small pages, each looked up at
  // random: the table lies in large pages.
  if (slot_count > SIZE_MAX / sizeof(uint64_t))
    throw std::bad_alloc();
  LargeMemory memory(slot_count * sizeof(uint64_t));
  uint64_t* const slots = static_cast<uint64_t*>(memory.data());
  // An entry keeps only the high bits of its hash: it is hashed again.
  for (size_t i = 0; i < slot_count_; ++i) {
    const uint64_t entry = slots_[i];
    if (entry == 0)
      continue;
    const uint64_t hash =
        entry & kDigitsFlag ? MixedEntry(entry) : Hash(Held(entry));
    size_t slot = SlotOf(hash, slot_count);
    while (slots[slot] != 0)
      slot = NextSlot(slot, slot_count);
    slots[slot] = entry;
  }
  slot_memory_ = std::move(memory);
  slots_ = slots;
  slot_count_ = slot_count;
}
