#include "text/name_case.h"

#include <cstddef>

namespace {

// Code points of bytes that begin no UTF-8 character, apart from every
// character's, so that they match only themselves.
constexpr char32_t kStrayByte = 0x110000;

// The character at `*at` in `text`, and `*at` moved past it; a byte that
// begins no well-formed character (an overlong form, a surrogate, a code
// point past U+10FFFF) is taken alone, as kStrayByte plus its value.
char32_t NextCharacter(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(*at);
  if (lead < 0x80) {
    ++*at;
    return lead;
  }
  size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  }
  bool formed = length > 0 && *at + length <= text.size();
  for (size_t i = 1; formed && i < length; ++i) {
    formed = (byte(*at + i) & 0xC0) == 0x80;
    c = (c << 6) | (byte(*at + i) & 0x3F);
  }
  if (!formed || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++*at;
    return kStrayByte + lead;
  }
  *at += length;
  return c;
}

// In the blocks where capitals and small letters alternate, the small
// letter of `c`'s pair: the capital is the even code point of a pair, or
// the odd one.
char32_t SmallOfPair(char32_t c, bool capital_is_even) {
  return (c % 2 == 0) == capital_is_even ? c + 1 : c;
}

// `c` as a small letter where it is one of the capitals Windows folds.
char32_t SmallLetter(char32_t c) {
  if (c >= 'A' && c <= 'Z')
    return c + 0x20;
  if (c < 0x80)
    return c;
  // Latin-1: À to Þ, but for the sign ×; ÿ's capital lies in Extended-A.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    return c + 0x20;
  if (c == 0x178)
    return 0xFF;
  // Latin Extended-A, in pairs; ı, İ, ĸ, ŉ and ſ have no partner there.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) ||
      (c >= 0x14A && c <= 0x177))
    return SmallOfPair(c, true);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return SmallOfPair(c, false);
  // Greek, with its accented capitals.
  if (c == 0x386)
    return 0x3AC;
  if (c >= 0x388 && c <= 0x38A)
    return c + 0x25;
  if (c == 0x38C)
    return 0x3CC;
  if (c == 0x38E || c == 0x38F)
    return c + 0x3F;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
    return c + 0x20;
  // Cyrillic: Ѐ to Џ (Ё, Є, І, Ї among them), А to Я, then the pairs of
  // the historic and non-Russian letters (Ґ among them) and of the
  // supplement; Ӏ pairs with ӏ.
  if (c >= 0x400 && c <= 0x40F)
    return c + 0x50;
  if (c >= 0x410 && c <= 0x42F)
    return c + 0x20;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) ||
      (c >= 0x4D0 && c <= 0x52F))
    return SmallOfPair(c, true);
  if (c >= 0x4C1 && c <= 0x4CE)
    return SmallOfPair(c, false);
  if (c == 0x4C0)
    return 0x4CF;
  // Armenian.
  if (c >= 0x531 && c <= 0x556)
    return c + 0x30;
  // Latin Extended Additional (Vietnamese among it), in pairs.
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF))
    return SmallOfPair(c, true);
  // Fullwidth Latin capitals.
  if (c >= 0xFF21 && c <= 0xFF3A)
    return c + 0x20;
  return c;
}

}  // namespace

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (SmallLetter(NextCharacter(a, &i)) != SmallLetter(NextCharacter(b, &j)))
      return false;
  }
  return i == a.size() && j == b.size();
}
