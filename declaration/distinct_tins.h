// The distinct tax numbers of the rows table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/// A set of texts in which texts equal by TextEquals count once.
class DistinctTins {
 public:
  /// Adds `text`; an equal text, letter case ignored, is counted once.
  void Add(std::string_view text);
  /// The number of distinct texts added.
  int32_t Count();

 private:
  // Texts of ten digits, the form of a tax number, by their first digit:
  // the value of the other nine, below 10^9, in 32 bits. Duplicates stay
  // until Count sorts them out.
  std::vector<uint32_t> ten_digits_[10];
  // Any other text, its letters folded to lower case.
  std::unordered_set<std::string> others_;
};
