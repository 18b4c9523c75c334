// Telling a dBASE table (DBF) by its first bytes, whoever wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// The fixed part of a table's header, as dBASE III lays it out: this many
/// bytes, then a descriptor of kDbfDescriptorSize bytes a field, ended by
/// kDbfTerminator.
inline constexpr size_t kDbfFixedHeaderSize = 32;
inline constexpr size_t kDbfDescriptorSize = 32;
inline constexpr char kDbfTerminator = 0x0D;
/// Where the fixed part keeps the record count (4 bytes), the header's
/// length and a record's length (2 bytes each), low byte first.
inline constexpr size_t kDbfRecordCountOffset = 4;
inline constexpr size_t kDbfHeaderLengthOffset = 8;
inline constexpr size_t kDbfRecordLengthOffset = 10;

/// How many bytes at the start of a file LooksLikeDbfTable reads.
inline constexpr size_t kDbfSignatureSize = kDbfFixedHeaderSize;

/// The unsigned number of `width` bytes (at most 4), low byte first, at
/// `offset` in `bytes`, which holds them.
uint32_t DbfLittleEndian(std::string_view bytes, size_t offset, int width);

/// True when `head`, the first kDbfSignatureSize bytes of a file (fewer for
/// a shorter one), has the shape of a DBF table's header: a version byte
/// that programs writing tables use, a date of last update (or none), and a
/// header length and record length that a table can have. Generous: a table
/// that TDbf_File cannot open (too wide, too large, cut short) is still a
/// table.
bool LooksLikeDbfTable(std::string_view head);

/// True when `head`, a table's first bytes (its whole header, or all of a
/// shorter file), has a version byte of LooksLikeDbfTable's and its header
/// and field descriptors laid out as dBASE III lays them (32 bytes each):
/// every version but dBASE II's, and of the versions dBASE 7 also writes
/// (0x04, 0x84, 0x8C) those whose descriptors end with the terminator 0x0D
/// at 32 + 32k, within the header length.
bool HasDbaseIIILayout(std::string_view head);
