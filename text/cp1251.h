// Passing text between code page 1251 and Unicode, with tables of our own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The Unicode code point of cp1251 byte `c` (0x98, unassigned, is U+0098).
char32_t Cp1251ToCodePoint(unsigned char c);

/// The cp1251 byte of `code_point`, or '?' when the code page lacks it.
char CodePointToCp1251(char32_t code_point);

/// Decodes UTF-8 up to its end: each malformed sequence (maximal subpart)
/// becomes U+FFFD, and the result is taken to cp1251 ('?' where it lacks a
/// character, one per code point).
std::string Utf8ToCp1251(std::string_view utf8);

/// `text` with each malformed UTF-8 sequence (maximal subpart) replaced by
/// U+FFFD: valid UTF-8 whatever it was given.
std::string ValidUtf8(std::string_view text);

/// The cp1251 text in UTF-8.
std::string Cp1251ToUtf8(std::string_view text);

/// The cp1251 text in UTF-16.
std::u16string Cp1251ToUtf16(std::string_view text);
