#include "platform/whole_file.h"

#include <string_view>

#include "platform/memory.h"

bool ReadWholeFile(int64_t size,
                   const std::function<int64_t(char* data, size_t size)>& read,
                   ByteBlock* contents) {
  if (size >= kMaxReadSize)
    return false;
  ByteBlock bytes(static_cast<size_t>(size));
  // A report of a hundred megabytes is tens of thousands of small pages.
  AdviseLargePages(bytes.data(), bytes.size());
  size_t filled = 0;
  while (filled < bytes.size()) {
    const int64_t got = read(bytes.data() + filled, bytes.size() - filled);
    if (got < 0)
      return false;
    if (got == 0)
      break;
    filled += static_cast<size_t>(got);
  }
  bytes.Shorten(filled);
  // The file may have grown since it was measured: take the rest too.
  char tail[65536];
  while (filled == static_cast<size_t>(size)) {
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
