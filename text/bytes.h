// Copying the short runs of bytes that fields and lines are made of.
#pragma once

#include <cstddef>
#include <cstring>

/// Copies `size` bytes from `from` to `to`. A run of up to 32 bytes takes
/// two overlapping moves of a fixed size instead of a call to the library,
/// whose set-up costs more than such a copy.
inline void CopyBytes(const char* from, size_t size, char* to) {
  if (size >= 16 && size <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8 && size < 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4 && size < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0 && size < 4) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  } else if (size > 32) {
    std::memcpy(to, from, size);
  }
}
