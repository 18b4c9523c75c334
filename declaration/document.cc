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

// The room one byte of a cell may take: the longest text it can become.
constexpr size_t MostPerByte() {
  size_t most = 1;
  for (std::string_view escape : kEscapes) {
    if (escape.size() > most)
      most = escape.size();
  }
  return most;
}

constexpr size_t kMostPerByte = MostPerByte();

}  // namespace

void Document::Add(std::string_view line) {
  Append(line);
  EndLine();
}

void Document::AddTextRowLine(const ShortText& start, const TagEnd& tag_end,
                              std::string_view text, const ShortText& end) {
  char* out = BeginRowLine(start, tag_end, kMostPerByte * text.size());
  // A cell is mostly bytes that stay as they are: each run of them is
  // copied whole.
  for (size_t i = 0; i < text.size();) {
    size_t run_end = i;
    while (run_end < text.size() &&
           kEscapeOf[static_cast<unsigned char>(text[run_end])] == 0)
      ++run_end;
    CopyBytes(text.data() + i, run_end - i, out);
    out += run_end - i;
    if (run_end == text.size())
      break;
    const std::string_view escape =
        kEscapes[kEscapeOf[static_cast<unsigned char>(text[run_end])]];
    CopyBytes(escape.data(), escape.size(), out);
    out += escape.size();
    i = run_end + 1;
  }
  EndRowLine(out, end);
}

void Document::Grow(size_t size) {
  // The first buffer takes a whole write and a long line after it.
  const size_t capacity =
      std::max({size_ + size, 2 * capacity_, kFlushSize + (kFlushSize >> 2)});
  std::unique_ptr<char[]> owned(new char[capacity]);
  std::copy(data_, data_ + size_, owned.get());
  owned_ = std::move(owned);
  data_ = owned_.get();
  capacity_ = capacity;
}

void Document::Take(Document* other) {
  if (out_) {
    Flush();
    if (!failed_ && other->size_ > 0 && !out_->Write(other->bytes()))
      failed_ = true;
  } else {
    Append(other->bytes());
  }
  other->size_ = 0;
}

bool Document::Flush() {
  if (out_ && size_ > 0) {
    if (!failed_ && !out_->Write(bytes()))
      failed_ = true;
    size_ = 0;
  }
  return !failed_;
}
