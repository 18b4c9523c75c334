// The document stages: each appends its stretch of the declaration's lines.
#pragma once

#include <cstdint>

#include "dbf/dbf_file.h"
#include "declaration/document.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "text/text.h"

/// What the head hands on: the report's period and year.
struct ReportPeriod {
  int32_t period = 0;
  int32_t year = 0;
};

/// What the rows table hands on to the totals.
struct RowsSummary {
  int32_t largest_row_number = 0;
  int32_t distinct_tins = 0;
};

/// The number of lines each fixed stretch of the declaration holds.
inline constexpr int kHeadLines = 20;
inline constexpr int kBodyHeaderLines = 14;
inline constexpr int kTotalsLines = 14;

/// Appends the XML declaration, the root element and the head (kHeadLines
/// lines), filled in at `fill_time`.
ReportPeriod AppendHead(Document* doc, const SettingsValues& settings,
                        TDbf_File* report, const LocalTime& fill_time);

/// Appends the body header fields (kBodyHeaderLines lines).
void AppendBodyHeader(Document* doc, const SettingsValues& settings,
                      const ReportPeriod& period, const TDbf_File& report);

/// Appends the rows table, column by column, one line per cell; stops once
/// a write of `doc` has failed.
RowsSummary AppendRowsTable(Document* doc, TDbf_File* report);

/// Appends the totals, counts, signatories and closing tags (kTotalsLines
/// lines), filled in at `fill_time`.
void AppendTotals(Document* doc, const SettingsValues& settings,
                  const RowsSummary& rows, TDbf_File* report,
                  const LocalTime& fill_time);
