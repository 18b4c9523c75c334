// Text rules shared by every stage: all texts are 8-bit code page 1251 bytes
// held in std::string, positions counted from 1.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

/// The local date and time, as the clock gives it.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

/// `text` without the bytes 0x00..0x20 at either end.
std::string TrimText(std::string_view text);

/// True for the characters 0 to 9.
inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

/// The number of blanks at the start of the `length` bytes of `text`.
inline size_t LeadingBlanks(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && text[i] == ' ')
    ++i;
  return i;
}

/// TrimText as a view into `text`, for callers that need no copy.
inline std::string_view TrimmedView(std::string_view text) {
  const auto trimmed = [](char c) {
    return static_cast<unsigned char>(c) <= 0x20;
  };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && trimmed(text[begin]))
    ++begin;
  while (end > begin && trimmed(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

/// At most `count` characters of `text` from the 1-based position `start`
/// (a start below 1 counts as 1, without shortening `count`).
std::string SubText(std::string_view text, int start, int count);

/// The 1-based position of the first byte-exact occurrence of `pattern` in
/// `text`; 0 when there is none or either is empty.
int FindText(std::string_view text, std::string_view pattern);

/// Removes up to `count` characters of `text` from the 1-based `start`.
void DeleteText(std::string& text, int start, int count);

/// The lower-case form of a code page 1251 character (Latin and Cyrillic).
unsigned char FoldCase(unsigned char c);

/// True when `a` and `b` are equal with letter case ignored.
bool TextEquals(std::string_view a, std::string_view b);

/// The text of a number, held in place: no allocation, room for the
/// longest that FormatMoney writes.
class NumberText {
 public:
  /// A sign, the 309 digits of the largest double, the point, two decimals.
  static constexpr size_t kCapacity = 313;
  /// Room enough for the common text of a numeric field (WriteStoredDecimal).
  static constexpr size_t kShort = 24;

  /// The empty text. The room is left as it is, even where the object is
  /// value-initialized: only the text's own bytes are ever written out.
  NumberText() {}
  /// Copies only the text, not the whole room.
  NumberText(const NumberText& other) { *this = other; }
  NumberText& operator=(const NumberText& other) {
    std::memcpy(chars_, other.chars_, other.size_);
    size_ = other.size_;
    return *this;
  }

  std::string_view view() const { return {chars_, size_}; }
  operator std::string_view() const { return view(); }
  friend bool operator==(const NumberText& a, std::string_view b) {
    return a.view() == b;
  }
  friend std::ostream& operator<<(std::ostream& out, const NumberText& text) {
    return out << text.view();
  }

 private:
  friend NumberText FormatInteger(int32_t n);
  friend NumberText FormatMoney(double x);
  char chars_[kCapacity];
  size_t size_ = 0;
};

/// `n` in decimal, as "%i" writes it.
NumberText FormatInteger(int32_t n);

/// `x` with two decimals, as "%15.2f" trimmed: halves to even on the exact
/// value, "-0.00" for small negatives, "+NAN"/"-NAN"/"+INF"/"-INF".
NumberText FormatMoney(double x);

/// `x` as a number cell shows it: FormatInteger's text where `x` is a whole
/// 32-bit number, else FormatMoney's; `*whole` tells which.
NumberText FormatNumber(double x, bool* whole);

/// Writes at `out`, which has room for NumberText::kShort bytes, FormatNumber's
/// text of the value that strtod reads from `stored`, made from its
/// characters, for the common text of a numeric field: blanks, an optional
/// "-", digits (at most nine after the zeros in front), and an optional
/// point with at most two digits after it, ending the text. Returns the end
/// of the text written; null for any other text, with `*whole` untouched
/// and what lies at `out` of no meaning.
char* WriteStoredDecimal(std::string_view stored, bool* whole, char* out);

/// `x` cut toward zero, low 32 bits as a signed integer; 0 when `x` is not
/// finite or lies outside the 64-bit range.
inline int32_t TruncateToInteger(double x) {
  // Also false for a value that is not a number.
  if (!(std::fabs(x) < 9223372036854775808.0))
    return 0;
  const auto whole = static_cast<int64_t>(x);
  return static_cast<int32_t>(static_cast<uint32_t>(whole));
}

/// `time` written by `pattern`: "dd", "mm", "yyyy", "hh", "nn", "ss";
/// other characters copied.
std::string FormatDate(std::string_view pattern, const LocalTime& time);
