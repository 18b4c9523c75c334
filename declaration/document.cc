#include "declaration/document.h"

#include <algorithm>
#include <utility>

namespace {
// Bytes gathered before they go to the output in one write: large enough
// that writes are few, small enough to stay in the processor's cache.
constexpr size_t kFlushSize = 256 << 10;
}  // namespace

void Document::Add(std::string_view line) {
  Append(line);
  EndLine();
}

void Document::AddParts(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    Append(part);
  EndLine();
}

void Document::EndLine() {
  Append("\r\n");
  ++line_count_;
  if (out_ && size_ >= kFlushSize)
    Flush();
}

void Document::Grow(size_t size) {
  // The first buffer takes a whole write and a long line after it.
  const size_t capacity =
      std::max({size_ + size, 2 * capacity_, kFlushSize + (kFlushSize >> 2)});
  std::unique_ptr<char[]> buffer(new char[capacity]);
  std::copy(buffer_.get(), buffer_.get() + size_, buffer.get());
  buffer_ = std::move(buffer);
  capacity_ = capacity;
}

bool Document::Flush() {
  if (out_ && size_ > 0) {
    if (!failed_ && !out_->Write(bytes()))
      failed_ = true;
    size_ = 0;
  }
  return !failed_;
}

std::vector<std::string> Document::Lines() const {
  const std::string_view held = bytes();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < held.size()) {
    size_t end = held.find("\r\n", start);
    if (end == std::string_view::npos)
      end = held.size();
    lines.emplace_back(held.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}
