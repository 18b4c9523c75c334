// Opening the report to convert, and why it could not be.
#pragma once

#include <string>

#include "dbf/dbf_file.h"
#include "dbf/report_check.h"
#include "platform/platform.h"

/// Why the report could not be converted.
struct ReportFailure {
  enum Kind {
    kNone,
    kEmptyPath,    // the path given is empty
    kUnreadable,   // the file cannot be read (`status`)
    kNotATable,    // its first bytes are no DBF table's
    kOtherLayout,  // a table of dBASE II or dBASE 7
    kDamaged,      // its size does not match its header
    kOutOfMemory,  // the run ran out of memory reading it
    kNotAReport,   // a table that is no 1ДФ report (`shape`)
  };
  Kind kind = kNone;
  ReadStatus status = ReadStatus::kOk;
  ReportProblem shape;
};

/// Opens the report at `path` into `report` and checks that it has the shape
/// of a 1ДФ report: first what its header tells, from its first bytes, then
/// its records, so that a table of any size that is no report is refused
/// before it is read whole. Where it cannot be converted, why.
ReportFailure OpenReport(Platform& platform, const std::string& path,
                         TDbf_File* report);

/// The title of the error box for `failure`.
const char* ReportFailureTitle(const ReportFailure& failure);

/// The text (UTF-8) of the error box for `failure` of the report at
/// `full_path` (empty for an empty path).
std::string ReportFailureText(const std::string& full_path,
                              const ReportFailure& failure);
