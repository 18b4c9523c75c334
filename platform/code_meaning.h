// What the system's error codes mean to the program, as a table.
#pragma once

#include <cstddef>

#include "platform/platform.h"

/// What the system's error `code` means to a save and to a read.
template <typename Code>
struct CodeMeaning {
  Code code;
  SaveProblem save;
  ReadStatus read;
};

/// The row of `table` for `code`. A code the table lacks is told to a save
/// in the system's own words (kSystem) and is kCannotOpen to a read.
template <typename Code, size_t N>
constexpr CodeMeaning<Code> MeaningOf(const CodeMeaning<Code> (&table)[N],
                                      Code code) {
  for (const CodeMeaning<Code>& row : table)
    if (row.code == code)
      return row;
  return {code, SaveProblem::kSystem, ReadStatus::kCannotOpen};
}
