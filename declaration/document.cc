#include "declaration/document.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// What each byte of a cell becomes in XML character data, by its number
// in kEscapes; 0 where the byte stays as it is.
constexpr std::string_view kEscapes[] = {"",      "?",    "&#13;", "&#10;",
                                         "&amp;", "&lt;", "&gt;"};

constexpr std::array<unsigned char, 256> MakeEscapeOf() {
  std::array<unsigned char, 256> escape_of{};
  for (int c = 0; c < 0x20; ++c) {
    if (c != '\t')
      escape_of[c] = 1;
  }
  escape_of['\r'] = 2;
  escape_of['\n'] = 3;
  escape_of['&'] = 4;
  escape_of['<'] = 5;
  escape_of['>'] = 6;
  escape_of[0x98] = 1;
  return escape_of;
}

constexpr std::array<unsigned char, 256> kEscapeOf = MakeEscapeOf();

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

void Document::AddRowLine(std::string_view start, std::string_view row_number,
                          std::string_view cell, std::string_view end) {
  Append(start);
  Append(row_number);
  Append("\">");
  // A cell is mostly bytes that stay as they are: each run of them is
  // copied whole.
  for (size_t i = 0; i < cell.size();) {
    size_t run_end = i;
    while (run_end < cell.size() &&
           kEscapeOf[static_cast<unsigned char>(cell[run_end])] == 0)
      ++run_end;
    Append(cell.substr(i, run_end - i));
    if (run_end == cell.size())
      break;
    Append(kEscapes[kEscapeOf[static_cast<unsigned char>(cell[run_end])]]);
    i = run_end + 1;
  }
  Append(end);
  EndLine();
}

void Document::Grow(size_t size) {
  // The first buffer takes a whole chunk and a long line after it.
  const size_t capacity =
      std::max({size_ + size, 2 * capacity_, kChunkSize + (kChunkSize >> 2)});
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
