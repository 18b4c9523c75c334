// The shape of a 1ДФ report, in one place: a table converts only when it
// has it, and anything else is refused with the reason.
//
// The shape: the fields PERIOD, RIK, NP, S_NAR, S_DOX, S_TAXN and S_TAXP
// numeric (N) and at least one byte long, and TIN of any type; at least one
// record and not far more than a report can have; no record marked deleted;
// every numeric cell the declaration reads blank or wholly a number that fits
// its field; every row's NP a whole number, 1 to 99990 for a person and above
// 99990 for a service record, no two persons with one NP, and the last
// record a service record (it holds the totals); in the first record PERIOD
// a whole number 1 to 4 and RIK one of four digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_file.h"

/// Why a table is no report that can make a true declaration.
struct ReportProblem {
  enum Kind {
    kNone,
    // Told by the header.
    kMissingFields,  // it lacks fields every report has
    kFieldType,      // a field every report keeps as a number is not numeric
    kEmptyField,     // such a field is 0 bytes long
    kNoRecords,      // it has no record
    kTooLarge,       // far more records or bytes than any report has
    // Told by the records.
    kDeleted,            // a record is marked deleted
    kBadNumber,          // a numeric cell is neither blank nor wholly a number
    kNumberTooLarge,     // a number that does not fit its field, written out
    kBadRowNumber,       // NP is not a whole 1..99990, nor above 99990
    kRepeatedRowNumber,  // a person's NP is an earlier person's
    kBadPeriod,          // PERIOD is not a whole number 1 to 4
    kBadYear,            // RIK is not a whole number of four digits
    kNoTotals,           // the last record is a person's, not the totals
  };
  Kind kind = kNone;
  /// kMissingFields: the names of the fields it lacks, and the names of
  /// fields that stand for them in other letter case or with blanks.
  std::vector<std::string> missing_fields;
  std::vector<std::string> misspelt_fields;
  /// kFieldType, kEmptyField and the cell kinds: the field's name; for
  /// kFieldType its type letter.
  std::string field;
  char type = 0;
  /// kTooLarge: the record count and length from the header.
  int64_t record_count = 0;
  int64_t record_length = 0;
  /// Kinds told by the records: the record, numbered from 1 as the
  /// accounting program counts (deleted ones included), and its NP as
  /// stored, blanks trimmed (cp1251).
  int64_t record = 0;
  std::string row_number;
  /// The cell kinds: the cell's bytes as stored (cp1251).
  std::string text;
  /// kRepeatedRowNumber: the earlier record with that NP, from 1.
  int64_t earlier_record = 0;
};

/// How a numeric cell reads.
enum class NumberCell {
  kBlank,     // blanks, or zero bytes only
  kNumber,    // wholly a finite number that fits the cell written out
  kDamaged,   // anything else: it would read as a different number
  kTooLarge,  // a number whose value, written out, is longer than the cell
};

/// The form of `cell`, all the bytes of a numeric field: blanks (blank,
/// tab, line feed, vertical tab, form feed, carriage return) around an
/// optional number (a sign, digits with at most one point, an optional
/// exponent of "e" or "E", a sign and digits), then only zero bytes. A
/// number whose value, written out in fixed notation, has more characters
/// before its point (sign included) than the cell, or is infinite, is
/// kTooLarge.
NumberCell ReadNumberCell(std::string_view cell);

/// Checks what `layout`, a table's header, tells of its shape. Cheap: the
/// file need not have been read.
ReportProblem CheckReportLayout(const DbfLayout& layout);

/// Checks the records of `report`, whose layout CheckReportLayout took.
/// Gives the first problem, record after record; the current record is left
/// where the check ended.
ReportProblem CheckReportRecords(TDbf_File* report);

/// The lines of an error box that tell the user what is wrong with the
/// report at `full_path` (UTF-8) and what to do. Control bytes of a cell
/// are shown as "¤".
std::string ReportProblemText(const std::string& full_path,
                              const ReportProblem& problem);
