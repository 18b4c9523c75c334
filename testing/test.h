// What the tests share: reading a declaration back as lines and elements,
// and random cases that are the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The lines of a declaration's `bytes`, without their CR LF; a test
/// failure when a line does not end in CR LF or holds a CR or LF of its own.
std::vector<std::string> CrLfLines(std::string_view bytes);

/// The text of the first element `name` in `lines` (with or without
/// attributes) that opens and closes on one line; "(no NAME)" when none
/// does.
std::string ElementText(const std::vector<std::string>& lines,
                        std::string_view name);

/// Random numbers for tables of cases: the same seed gives the same numbers
/// on every run and platform.
class TestRandom {
 public:
  explicit TestRandom(uint64_t seed) : state_(seed) {}
  /// A number in 0..n-1.
  uint64_t Below(uint64_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return (state_ >> 33) % n;
  }

 private:
  uint64_t state_;
};
