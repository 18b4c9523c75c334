#include "declaration/distinct_tins.h"

#include <algorithm>
#include <cstddef>

#include "text/text.h"

namespace {

constexpr size_t kTaxNumberDigits = 10;

// True where `text` is kTaxNumberDigits digits; `*first` is then the first
// one and `*rest` the value of the others.
bool IsTenDigits(std::string_view text, size_t* first, uint32_t* rest) {
  if (text.size() != kTaxNumberDigits)
    return false;
  uint32_t value = 0;
  for (const char c : text.substr(1)) {
    if (!IsDigit(c))
      return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (!IsDigit(text[0]))
    return false;
  *first = static_cast<size_t>(text[0] - '0');
  *rest = value;
  return true;
}

// Sorts `keys`, using `scratch`, eleven bits at a time from the lowest:
// a radix sort, which spares a million keys the mispredicted branches of
// comparing them.
void RadixSort(std::vector<uint32_t>* keys, std::vector<uint32_t>* scratch) {
  constexpr int kBits = 11;
  constexpr uint32_t kMask = (uint32_t{1} << kBits) - 1;
  scratch->resize(keys->size());
  // Three passes take 33 bits; keys below 10^9 have 30.
  for (int shift = 0; shift < 32; shift += kBits) {
    size_t starts[kMask + 2] = {};
    for (const uint32_t key : *keys)
      ++starts[((key >> shift) & kMask) + 1];
    for (uint32_t digit = 0; digit <= kMask; ++digit)
      starts[digit + 1] += starts[digit];
    for (const uint32_t key : *keys)
      (*scratch)[starts[(key >> shift) & kMask]++] = key;
    keys->swap(*scratch);
  }
}

}  // namespace

void DistinctTins::Add(std::string_view text) {
  // Digits have no case, so no ten-digit text equals any other text.
  size_t first;
  uint32_t rest;
  if (IsTenDigits(text, &first, &rest)) {
    ten_digits_[first].push_back(rest);
    return;
  }
  std::string folded(text);
  for (char& c : folded)
    c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  others_.insert(std::move(folded));
}

int32_t DistinctTins::Count() {
  size_t count = others_.size();
  std::vector<uint32_t> scratch;
  for (std::vector<uint32_t>& keys : ten_digits_) {
    RadixSort(&keys, &scratch);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    count += keys.size();
  }
  return static_cast<int32_t>(count);
}
