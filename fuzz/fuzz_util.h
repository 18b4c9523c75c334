// What the fuzz targets share: cutting one input into the several files a
// target needs, and stopping on a broken rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

/// What stands between two files in a fuzz input.
inline constexpr std::string_view kFileSeparator = "\n--dekluno-file--\n";

/// The `count` parts of `data` cut at kFileSeparator; parts past the last
/// separator are empty, and the last part keeps any further separators.
inline std::vector<std::string> SplitInput(std::string_view data,
                                           size_t count) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    size_t at = data.find(kFileSeparator);
    if (at == std::string_view::npos)
      break;
    parts.emplace_back(data.substr(0, at));
    data.remove_prefix(at + kFileSeparator.size());
  }
  parts.emplace_back(data);
  parts.resize(count);
  return parts;
}

/// The bytes of a fuzz input as text.
inline std::string_view InputText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

/// Stops the fuzzer with `what` unless `condition` holds.
inline void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "broken rule: %s\n", what);
    abort();
  }
}
