// Copying runs of bytes that may be empty.
#pragma once

#include <cstddef>
#include <cstring>

/// Copies `size` bytes from `from` to `to`; an empty run may come from a null
/// pointer, which memcpy must not be given.
inline void CopyBytes(const char* from, size_t size, char* to) {
  if (size > 0)
    std::memcpy(to, from, size);
}
