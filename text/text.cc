#include "text/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace {

// Lower-case forms of the code page: A..Z, А..Я, and the letters of the
// upper half outside that run, each with its pair.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> lower{};
  for (int c = 0; c < 256; ++c)
    lower[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c)
    lower[c] = static_cast<unsigned char>(c + 32);
  for (int c = 0xC0; c <= 0xDF; ++c)
    lower[c] = static_cast<unsigned char>(c + 32);
  constexpr unsigned char kPairs[][2] = {
      {0x80, 0x90},  // Ђ ђ
      {0x81, 0x83},  // Ѓ ѓ
      {0x8A, 0x9A},  // Љ љ
      {0x8C, 0x9C},  // Њ њ
      {0x8D, 0x9D},  // Ќ ќ
      {0x8E, 0x9E},  // Ћ ћ
      {0x8F, 0x9F},  // Џ џ
      {0xA1, 0xA2},  // Ў ў
      {0xA3, 0xBC},  // Ј ј
      {0xA5, 0xB4},  // Ґ ґ
      {0xA8, 0xB8},  // Ё ё
      {0xAA, 0xBA},  // Є є
      {0xAF, 0xBF},  // Ї ї
      {0xB2, 0xB3},  // І і
      {0xBD, 0xBE},  // Ѕ ѕ
  };
  for (const auto& pair : kPairs)
    lower[pair[0]] = pair[1];
  return lower;
}

constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

// Appends `value` in decimal, with leading zeros up to `width` digits.
void AppendPadded(std::string& out, int value, int width) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  int length = static_cast<int>(end - digits);
  if (value >= 0 && length < width)
    out.append(width - length, '0');
  out.append(digits, end);
}

}  // namespace

std::string TrimText(std::string_view text) {
  return std::string(TrimmedView(text));
}

std::string SubText(std::string_view text, int start, int count) {
  if (count < 1 || (start > 0 && static_cast<std::size_t>(start) > text.size()))
    return std::string();
  std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  return std::string(text.substr(from, static_cast<std::size_t>(count)));
}

int FindText(std::string_view text, std::string_view pattern) {
  if (text.empty() || pattern.empty())
    return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void DeleteText(std::string& text, int start, int count) {
  if (start < 1 || static_cast<std::size_t>(start) > text.size() || count < 1)
    return;
  text.erase(static_cast<std::size_t>(start) - 1,
             static_cast<std::size_t>(count));
}

unsigned char FoldCase(unsigned char c) { return kLower[c]; }

bool TextEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (kLower[static_cast<unsigned char>(a[i])] !=
        kLower[static_cast<unsigned char>(b[i])])
      return false;
  }
  return true;
}

NumberText FormatInteger(int32_t n) {
  NumberText text;
  text.size_ =
      std::to_chars(text.chars_, text.chars_ + sizeof text.chars_, n).ptr -
      text.chars_;
  return text;
}

NumberText FormatMoney(double x) {
  NumberText text;
  char* const out = text.chars_;
  char* const out_end = out + sizeof text.chars_;
  // The common amount, below 2^43 in size: its hundredfold, rounded to a
  // double, stays below 2^50, where every half c +- 1/2 is a double too.
  // Rounding keeps order, so a rounded hundredfold strictly within 1/2 of a
  // whole number c comes from an exact one that is too: c is the nearest
  // whole number of cents, and not a half. (Also false for NaN.)
  if (std::fabs(x) < 0x1p43) {
    const double hundredfold = x * 100.0;
    const int64_t cents =
        static_cast<int64_t>(hundredfold + std::copysign(0.5, x));
    if (std::fabs(hundredfold - static_cast<double>(cents)) < 0.5) {
      const uint64_t magnitude = cents < 0 ? -cents : cents;
      const uint64_t whole = magnitude / 100;
      const unsigned fraction = static_cast<unsigned>(magnitude - whole * 100);
      char* end = out;
      if (std::signbit(x))
        *end++ = '-';
      end = std::to_chars(end, out_end, whole).ptr;
      *end++ = '.';
      *end++ = static_cast<char>('0' + fraction / 10);
      *end++ = static_cast<char>('0' + fraction % 10);
      text.size_ = end - out;
      return text;
    }
  }
  if (!std::isfinite(x)) {
    const std::string_view name = std::isnan(x) ? "NAN" : "INF";
    out[0] = std::signbit(x) ? '-' : '+';
    name.copy(out + 1, name.size());
    text.size_ = 1 + name.size();
    return text;
  }
  text.size_ =
      std::to_chars(out, out_end, x, std::chars_format::fixed, 2).ptr - out;
  return text;
}

NumberText FormatNumber(double x, bool* whole) {
  const int32_t integer = TruncateToInteger(x);
  *whole = static_cast<double>(integer) == x;
  return *whole ? FormatInteger(integer) : FormatMoney(x);
}

char* WriteStoredDecimal(std::string_view stored, bool* whole, char* out) {
  // With at most nine digits before the point and two after it, the value
  // is a whole 32-bit number exactly when the decimals are zeros, and a
  // hundredfold lies so close to its whole number of cents that
  // FormatMoney writes the very digits stored. So the text is copied: the
  // sign, the digits from the first that is not zero, and two decimals where
  // they are not both zero: at most 13 bytes.
  constexpr size_t kMostDigits = 9;
  static_assert(1 + kMostDigits + 3 <= NumberText::kShort);
  const char* const in = stored.data();
  const size_t n = stored.size();
  char* const begin = out;
  size_t i = LeadingBlanks(in, n);
  const bool negative = i < n && in[i] == '-';
  if (negative) {
    *out++ = '-';
    ++i;
  }
  const size_t digits_begin = i;
  while (i < n && in[i] == '0')
    ++i;
  const size_t significant_begin = i;
  for (; i < n && IsDigit(in[i]); ++i) {
    if (i - significant_begin == kMostDigits)
      return nullptr;
    *out++ = in[i];
  }
  if (i == digits_begin)
    return nullptr;
  const bool significant = i > significant_begin;
  char tenths = '0';
  char hundredths = '0';
  if (i < n && in[i] == '.') {
    ++i;
    if (i < n && IsDigit(in[i])) {
      tenths = in[i++];
      if (i < n && IsDigit(in[i]))
        hundredths = in[i++];
    }
  }
  if (i != n)
    return nullptr;
  *whole = tenths == '0' && hundredths == '0';
  if (*whole) {
    // Zero has no sign.
    if (!significant) {
      begin[0] = '0';
      return begin + 1;
    }
  } else {
    if (!significant)
      *out++ = '0';
    *out++ = '.';
    *out++ = tenths;
    *out++ = hundredths;
  }
  return out;
}

std::string FormatDate(std::string_view pattern, const LocalTime& time) {
  struct Field {
    std::string_view letters;
    int LocalTime::*value;
  };
  static constexpr Field kFields[] = {
      {"yyyy", &LocalTime::year}, {"dd", &LocalTime::day},
      {"mm", &LocalTime::month},  {"hh", &LocalTime::hour},
      {"nn", &LocalTime::minute}, {"ss", &LocalTime::second},
  };
  std::string out;
  out.reserve(pattern.size() + 8);
  std::size_t i = 0;
  while (i < pattern.size()) {
    const Field* found = nullptr;
    for (const Field& field : kFields) {
      if (pattern.substr(i).starts_with(field.letters)) {
        found = &field;
        break;
      }
    }
    if (found) {
      AppendPadded(out, time.*found->value,
                   static_cast<int>(found->letters.size()));
      i += found->letters.size();
    } else {
      out += pattern[i];
      ++i;
    }
  }
  return out;
}
