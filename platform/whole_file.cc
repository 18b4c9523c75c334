#include "platform/whole_file.h"

#include <string_view>
#include <utility>

#include "platform/memory.h"

namespace {

// Fills the `size` bytes at `data` through `read`, fewer where the file ends
// first: how many, or -1 on a failed read.
int64_t ReadUpTo(const FileReader& read, char* data, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const int64_t got = read(data + filled, size - filled);
    if (got < 0)
      return -1;
    if (got == 0)
      break;
    filled += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(filled);
}

}  // namespace

bool ReadFirstBytes(const FileReader& read, size_t size, std::string* head) {
  std::string bytes(size, '\0');
  const int64_t got = ReadUpTo(read, bytes.data(), size);
  if (got < 0)
    return false;
  bytes.resize(static_cast<size_t>(got));
  *head = std::move(bytes);
  return true;
}

bool ReadWholeFile(int64_t size, const FileReader& read, ByteBlock* contents) {
  if (size >= kMaxReadSize)
    return false;
  ByteBlock bytes(static_cast<size_t>(size));
  // A report of a hundred megabytes is tens of thousands of small pages.
  AdviseLargePages(bytes.data(), bytes.size());
  const int64_t filled = ReadUpTo(read, bytes.data(), bytes.size());
  if (filled < 0)
    return false;
  bytes.Shorten(static_cast<size_t>(filled));
  // The file may have grown since it was measured: take the rest too.
  char tail[65536];
  while (filled == size) {
    const int64_t got = read(tail, sizeof tail);
    if (got < 0)
      return false;
    if (got == 0)
      break;
    bytes.Append(std::string_view(tail, static_cast<size_t>(got)));
    if (static_cast<int64_t>(bytes.size()) >= kMaxReadSize)
      return false;
  }
  *contents = std::move(bytes);
  return true;
}
