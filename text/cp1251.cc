#include "text/cp1251.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// The characters of bytes 0x80..0xFF; 0x98 has none and stands for U+0098.
// clang-format off
constexpr std::array<char16_t, 128> kUpperHalf = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    // 0x90
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0..0xFF: А..я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// clang-format on

struct Reverse {
  char16_t code_point;
  unsigned char byte;
};

// The same table ordered by code point, for the way back.
constexpr std::array<Reverse, 128> MakeReverse() {
  std::array<Reverse, 128> reverse{};
  for (int i = 0; i < 128; ++i)
    reverse[i] = {kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
  std::sort(reverse.begin(), reverse.end(),
            [](const Reverse& a, const Reverse& b) {
              return a.code_point < b.code_point;
            });
  return reverse;
}

constexpr std::array<Reverse, 128> kReverse = MakeReverse();

// The UTF-8 form of every byte: length, then up to three bytes.
struct Utf8Form {
  unsigned char length;
  char bytes[3];
};

constexpr std::array<Utf8Form, 256> MakeUtf8Forms() {
  std::array<Utf8Form, 256> forms{};
  for (int c = 0; c < 256; ++c) {
    char32_t cp = c < 0x80 ? static_cast<char32_t>(c) : kUpperHalf[c - 0x80];
    Utf8Form& form = forms[c];
    if (cp < 0x80) {
      form = {1, {static_cast<char>(cp), 0, 0}};
    } else if (cp < 0x800) {
      form = {2,
              {static_cast<char>(0xC0 | (cp >> 6)),
               static_cast<char>(0x80 | (cp & 0x3F)), 0}};
    } else {
      form = {3,
              {static_cast<char>(0xE0 | (cp >> 12)),
               static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
               static_cast<char>(0x80 | (cp & 0x3F))}};
    }
  }
  return forms;
}

constexpr std::array<Utf8Form, 256> kUtf8Forms = MakeUtf8Forms();

}  // namespace

char32_t Cp1251ToCodePoint(unsigned char c) {
  return c < 0x80 ? static_cast<char32_t>(c) : kUpperHalf[c - 0x80];
}

char CodePointToCp1251(char32_t code_point) {
  if (code_point < 0x80)
    return static_cast<char>(code_point);
  if (code_point >= 0x0410 && code_point <= 0x044F)
    return static_cast<char>(code_point - 0x0410 + 0xC0);
  auto it = std::lower_bound(
      kReverse.begin(), kReverse.end(), code_point,
      [](const Reverse& r, char32_t cp) { return r.code_point < cp; });
  if (it != kReverse.end() && it->code_point == code_point)
    return static_cast<char>(it->byte);
  return '?';
}

namespace {

// Decodes the UTF-8 sequence at `*i` of the `size` bytes of `in` into `cp`
// and moves `*i` past it; false, moving past the malformed stretch (its
// maximal subpart), when it is no character.
bool NextCodePoint(const unsigned char* in, std::size_t size, std::size_t* i,
                   char32_t* cp) {
  const unsigned char lead = in[(*i)++];
  if (lead < 0x80) {
    *cp = lead;
    return true;
  }
  // The length of the sequence and the range of its second byte; the
  // narrow ranges shut out overlong forms, surrogates and values above
  // U+10FFFF. A byte that cannot begin a sequence is malformed alone.
  int length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  }
  if (length == 0)
    return false;
  *cp = lead & (0x7F >> length);
  int taken = 1;
  while (taken < length && *i < size) {
    unsigned char next = in[*i];
    if (taken == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80)
      break;
    *cp = (*cp << 6) | (next & 0x3F);
    ++taken;
    ++*i;
  }
  return taken == length;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  // One byte at most per input byte: a code point or a malformed stretch
  // takes at least one byte and gives exactly one.
  out.resize(utf8.size());
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    // A malformed stretch is one U+FFFD, which the code page lacks.
    out[o++] =
        NextCodePoint(in, utf8.size(), &i, &cp) ? CodePointToCp1251(cp) : '?';
  }
  out.resize(o);
  return out;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t begin = i;
    char32_t cp = 0;
    if (NextCodePoint(in, text.size(), &i, &cp))
      out.append(text.substr(begin, i - begin));
    else
      out += "\xEF\xBF\xBD";  // U+FFFD
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view text) {
  std::size_t length = 0;
  for (char c : text)
    length += kUtf8Forms[static_cast<unsigned char>(c)].length;
  std::string out(length, '\0');
  char* o = out.data();
  for (char c : text) {
    const Utf8Form& form = kUtf8Forms[static_cast<unsigned char>(c)];
    o = std::copy_n(form.bytes, form.length, o);
  }
  return out;
}

std::u16string Cp1251ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = static_cast<char16_t>(
        Cp1251ToCodePoint(static_cast<unsigned char>(text[i])));
  return out;
}
