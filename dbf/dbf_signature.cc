#include "dbf/dbf_signature.h"

#include <algorithm>
#include <cstdint>

namespace {

// The first byte of a table: its version and whether a memo file belongs
// to it, as dBASE III to 7, FoxBASE, FoxPro, Visual FoxPro, Clipper, Visual
// Objects and Perl's XBase (0x84: level 4 with a memo) write it.
constexpr unsigned char kVersionBytes[] = {
    0x02, 0x03, 0x04, 0x05, 0x07, 0x30, 0x31, 0x32, 0x43, 0x63, 0x7B,
    0x83, 0x84, 0x87, 0x8B, 0x8C, 0x8E, 0xB3, 0xCB, 0xE5, 0xF5, 0xFB,
};

// dBASE II's version: its header keeps a record count of 16 bits at offset
// 1 and descriptors of 16 bytes from offset 8, and no header length.
constexpr unsigned char kDbaseII = 0x02;
// The versions dBASE 7 writes (0x04, 0x8C with a memo), whose descriptors
// are 48 bytes long from offset 68, and 0x84, which other writers put on
// dBASE III's layout too. Of these the layout tells: dBASE 7's terminator
// at 68 + 48n never falls at 32 + 32k.
constexpr unsigned char kLevelVersions[] = {0x04, 0x84, 0x8C};

// Where the header keeps the date of its last update.
constexpr size_t kMonthOffset = 2;
constexpr size_t kDayOffset = 3;

unsigned Byte(std::string_view head, size_t offset) {
  return static_cast<unsigned char>(head[offset]);
}

unsigned Le16(std::string_view head, size_t offset) {
  return DbfLittleEndian(head, offset, 2);
}

template <size_t N>
bool IsOneOf(unsigned byte, const unsigned char (&versions)[N]) {
  for (unsigned char version : versions)
    if (byte == version)
      return true;
  return false;
}

}  // namespace

uint32_t DbfLittleEndian(std::string_view bytes, size_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

bool LooksLikeDbfTable(std::string_view head) {
  if (head.size() < kDbfSignatureSize || !IsOneOf(Byte(head, 0), kVersionBytes))
    return false;
  // Lengths are read unsigned: wide tables use all sixteen bits.
  const unsigned month = Byte(head, kMonthOffset);
  const unsigned day = Byte(head, kDayOffset);
  const bool no_date = month == 0 && day == 0;
  const bool date = month >= 1 && month <= 12 && day >= 1 && day <= 31;
  return (no_date || date) &&
         Le16(head, kDbfHeaderLengthOffset) >= kDbfFixedHeaderSize &&
         Le16(head, kDbfRecordLengthOffset) >= 1;
}

bool HasDbaseIIILayout(std::string_view head) {
  if (head.empty())
    return false;
  const unsigned version = Byte(head, 0);
  if (!IsOneOf(version, kVersionBytes) || version == kDbaseII)
    return false;
  if (!IsOneOf(version, kLevelVersions))
    return true;
  if (head.size() < kDbfRecordLengthOffset)
    return false;
  const size_t end =
      std::min<size_t>(Le16(head, kDbfHeaderLengthOffset), head.size());
  for (size_t at = kDbfFixedHeaderSize; at < end; at += kDbfDescriptorSize)
    if (head[at] == kDbfTerminator)
      return true;
  return false;
}
