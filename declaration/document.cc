#include "declaration/document.h"

namespace {
// Bytes gathered before they go to the output in one write.
constexpr size_t kFlushSize = 1 << 20;
}  // namespace

void Document::Add(std::string_view line) {
  bytes_.append(line);
  EndLine();
}

void Document::AddParts(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    bytes_.append(part);
  EndLine();
}

void Document::EndLine() {
  bytes_.append("\r\n");
  ++line_count_;
  MaybeFlush();
}

void Document::MaybeFlush() {
  if (out_ && bytes_.size() >= kFlushSize)
    Flush();
}

bool Document::Flush() {
  if (out_ && !bytes_.empty()) {
    if (!failed_ && !out_->Write(bytes_))
      failed_ = true;
    bytes_.clear();
  }
  return !failed_;
}

std::vector<std::string> Document::Lines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes_.size()) {
    size_t end = bytes_.find("\r\n", start);
    if (end == std::string::npos)
      end = bytes_.size();
    lines.emplace_back(bytes_, start, end - start);
    start = end + 2;
  }
  return lines;
}
