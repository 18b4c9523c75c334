// The distinct tax numbers of the rows table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

/// A set of texts in which texts equal by TextEquals count once.
class DistinctTins {
 public:
  /// Adds `text` unless an equal text, letter case ignored, is held.
  void Add(std::string_view text);
  /// The number of distinct texts held.
  int32_t Count() const { return static_cast<int32_t>(folded_.size()); }

 private:
  std::unordered_set<std::string> folded_;  // each text with its case folded
  std::string key_;                         // reused for the lookups
};
