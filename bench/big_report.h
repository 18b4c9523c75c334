// Large, realistic 1DF reports for the benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

/// Hands `write` the bytes of a report of `rows` person rows, piece by
/// piece, then two service records and the totals record: the example
/// report's layout, row numbers 1..99990 starting again from 1 beyond that
/// (so that a report of more rows is refused, as no report holds them),
/// mostly distinct tax numbers, amounts with cents, a few dates and relief
/// codes. The same rows and seed always give the same bytes.
void WriteBigReport(uint64_t rows, uint64_t seed,
                    const std::function<void(std::string_view)>& write);
