// The shape of a 1ДФ report, in one place: a table converts only when it
// has it, and anything else is refused with the reason.
//
// The shape: the fields PERIOD, RIK, NP, S_NAR, S_DOX, S_TAXN and S_TAXP
// numeric (N) and at least one byte long, TIN text (C); where present,
// OZN_DOX and OZNAKA numeric or text, D_PRIYN and D_ZVILN a date (D) or
// text, OZN_PILG numeric; field lengths that fill the record; at least one
// record and not far more than a report can have; no record marked deleted.
// Of the cells, exactly those the declaration reads, as it reads them:
// every record's NP a whole number, 1 to kLargestPersonRow for a person and
// above it for a service record, no two persons with one NP, and the last
// record a service record (it holds the totals); in the first record PERIOD a
// whole number 1 to 4 and RIK one of four digits; in a person's row TIN a tax
// number, an ID card's or a passport's, OZN_DOX neither blank nor 0, each
// date blank or a calendar date YYYYMMDD; and every numeric cell read (the
// person's amounts and codes, the last record's totals) blank or wholly a
// number that fits its field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_file.h"

/// The largest row number NP of a person's row; a record numbered above it
/// is a service record, and the last record is one, holding the totals.
inline constexpr int32_t kLargestPersonRow = 99990;

/// Why a table is no report that can make a true declaration.
struct ReportProblem {
  enum Kind {
    kNone,
    // Told by the header.
    kMissingFields,  // it lacks fields every report has
    kFieldType,      // a field the declaration reads is of another type
    kEmptyField,     // a field every report keeps as a number is 0 bytes long
    kFieldLengths,   // the fields do not fill the record
    kNoRecords,      // it has no record
    kTooLarge,       // far more records or bytes than any report has
    // Told by the records.
    kDeleted,            // a record is marked deleted
    kBadNumber,          // a numeric cell is neither blank nor wholly a number
    kNumberTooLarge,     // a number that does not fit its field, written out
    kBadRowNumber,       // NP is not a whole number of 1 or more
    kRepeatedRowNumber,  // a person's NP is an earlier person's
    kBadPeriod,          // PERIOD is not a whole number 1 to 4
    kBadYear,            // RIK is not a whole number of four digits
    kNoTotals,           // the last record is a person's, not the totals
    kBadTaxNumber,       // a person's TIN is no tax number, ID card or passport
    kNoIncomeCode,       // a person's OZN_DOX is blank or 0
    kBadDate,            // a person's date is neither blank nor YYYYMMDD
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
  /// kTooLarge: the record count and length from the header; kFieldLengths:
  /// the record length and the bytes its fields take, deletion flag
  /// included.
  int64_t record_count = 0;
  int64_t record_length = 0;
  int64_t fields_length = 0;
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
