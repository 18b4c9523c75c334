// Telling a dBASE table (DBF) by its first bytes, whoever wrote it.
#pragma once

#include <cstddef>
#include <string_view>

/// How many bytes at the start of a file LooksLikeDbfTable reads.
inline constexpr size_t kDbfSignatureSize = 32;

/// True when `head`, the first kDbfSignatureSize bytes of a file (fewer for
/// a shorter one), has the shape of a DBF table's header: a version byte
/// that programs writing tables use, a date of last update (or none), and a
/// header length and record length that a table can have. Generous: a table
/// that TDbf_File cannot open (too wide, too large, cut short) is still a
/// table.
bool LooksLikeDbfTable(std::string_view head);

/// True when `version`, a table's first byte, is one of LooksLikeDbfTable's
/// and its header and field descriptors are laid out as dBASE III lays them
/// (32 bytes each): every version but dBASE II's and dBASE 7's.
bool HasDbaseIIILayout(unsigned char version);
