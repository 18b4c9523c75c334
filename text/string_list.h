// An ordered list of text lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Lines of cp1251 text, indexed from 0; never sorted.
class TStringList {
 public:
  /// Appends `line` at the end.
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  /// The line at `index` (0 <= index < Count()).
  const std::string& Strings(int index) const { return lines_[index]; }
  /// The number of lines.
  int Count() const { return static_cast<int>(lines_.size()); }
  /// Removes every line.
  void Clear() { lines_.clear(); }
  /// Replaces the lines by `text` cut at CR, LF or CR LF; a final break
  /// gives no empty last line.
  void SetText(std::string_view text);

 private:
  std::vector<std::string> lines_;
};
