#include "declaration/document.h"

#include <algorithm>
#include <array>
#include <iterator>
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

// The most bytes one byte of a cell becomes.
constexpr size_t kMostPerByte = 5;
static_assert(std::all_of(std::begin(kEscapes), std::end(kEscapes),
                          [](std::string_view escape) {
                            return escape.size() <= kMostPerByte;
                          }));

// What ends a row line's opening tag, after the row number.
constexpr std::string_view kTagEnd = "\">";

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
  // Room for the longest the line can become, made once.
  char* const line =
      Room(start.size() + row_number.size() + kTagEnd.size() +
           kMostPerByte * cell.size() + end.size() + kLineEnd.size());
  char* out = line;
  for (std::string_view part : {start, row_number, kTagEnd}) {
    CopyBytes(part.data(), part.size(), out);
    out += part.size();
  }
  for (const char c : cell) {
    const unsigned char escape = kEscapeOf[static_cast<unsigned char>(c)];
    if (escape == 0) {
      *out++ = c;
      continue;
    }
    CopyBytes(kEscapes[escape].data(), kEscapes[escape].size(), out);
    out += kEscapes[escape].size();
  }
  for (std::string_view part : {end, kLineEnd}) {
    CopyBytes(part.data(), part.size(), out);
    out += part.size();
  }
  size_ += static_cast<size_t>(out - line);
  FlushWhenFull();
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
