// Reading a file whole, or its first bytes, for both halves of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "text/byte_block.h"

/// Files this large are not reports or settings; they are refused whole
/// (their first bytes may still be read).
inline constexpr int64_t kMaxReadSize = int64_t{1} << 31;

/// How a file is read: fills up to `size` bytes at `data` from where the
/// last read ended, and gives how many (0 at the end), or -1 on a failure.
using FileReader = std::function<int64_t(char* data, size_t size)>;

/// Reads the first `size` bytes of a file (all of a shorter one) through
/// `read` into `head`; false, with `head` untouched, on a failed read.
bool ReadFirstBytes(const FileReader& read, size_t size, std::string* head);

/// Reads into `contents` the whole of an open file that measured `size`
/// bytes when it was opened, and what it has grown by since, through
/// `read`. False, with `contents` untouched, on a failed read or at
/// kMaxReadSize bytes.
bool ReadWholeFile(int64_t size, const FileReader& read, ByteBlock* contents);
