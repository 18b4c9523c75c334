// Whether a table can make a true declaration: a 1ДФ report's fields, at
// least one record, and numbers that read whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_file.h"

/// What keeps a table from making a true declaration.
struct ReportProblem {
  enum Kind {
    kNone,
    kMissingFields,  // it lacks fields every report has
    kNoRecords,      // it has no record
    kBadNumber,      // a number the declaration reads is not wholly a number
  };
  Kind kind = kNone;
  /// kMissingFields: the names of the fields it lacks.
  std::vector<std::string> missing_fields;
  /// kBadNumber: the record, numbered from 1 as the accounting program
  /// counts, and its NP as stored, blanks trimmed.
  int64_t record = 0;
  std::string row_number;
  /// kBadNumber: the field's name and the cell's text as stored (cp1251).
  std::string field;
  std::string text;
};

/// True when `text`, a numeric cell's text, reads whole as a number or is
/// blank: blanks trimmed, an optional sign, digits with at most one point,
/// and an optional exponent ("e" or "E", an optional sign, digits). Any
/// other text would be read as its longest leading number, a different
/// amount than the one meant.
bool IsWholeNumber(std::string_view text);

/// Checks that `report` has the fields PERIOD, RIK, NP, TIN, S_NAR, S_DOX,
/// S_TAXN and S_TAXP and at least one record, and that every cell the
/// declaration reads as a number is blank or wholly a number: PERIOD and
/// RIK in the first record, NP, the four amounts, and OZN_DOX, OZN_PILG and
/// OZNAKA where they are numeric, in every record. Gives the first problem
/// in the order of this list, record after record; the current record is
/// left where the check ended.
ReportProblem CheckReport(TDbf_File* report);

/// The lines of an error box that tell the user what is wrong with the
/// report at `full_path` (UTF-8) and what to do.
std::string ReportProblemText(const std::string& full_path,
                              const ReportProblem& problem);
