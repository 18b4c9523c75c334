// Text rules shared by every stage: all texts are 8-bit code page 1251 bytes
// held in std::string, positions counted from 1.
#pragma once

#include <cstdint>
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

/// TrimText as a view into `text`, for callers that need no copy.
std::string_view TrimmedView(std::string_view text);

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

/// `n` in decimal, as "%i" writes it.
std::string FormatInteger(int32_t n);

/// `x` with two decimals, as "%15.2f" trimmed: halves to even on the exact
/// value, "-0.00" for small negatives, "+NAN"/"-NAN"/"+INF"/"-INF".
std::string FormatMoney(double x);

/// `x` cut toward zero, low 32 bits as a signed integer; 0 when `x` is not
/// finite or lies outside the 64-bit range.
int32_t TruncateToInteger(double x);

/// `time` written by `pattern`: "dd", "mm", "yyyy", "hh", "nn", "ss";
/// other characters copied.
std::string FormatDate(std::string_view pattern, const LocalTime& time);
