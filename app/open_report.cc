/*
 * Opens the report in two steps and puts a refusal into words. The head of the file is read and
 * judged first; only a table whose layout fits is read whole, opened and checked record by record.
 * The outcome travels as a ReportFailure, whose kind says which of its other fields matters, and
 * the title and text of the error box are made from it afterwards.
 */
#include "app/open_report.h"

#include <cstdint>
#include <new>
#include <string_view>

#include "app/run.h"
#include "dbf/dbf_signature.h"
#include "platform/read_failure.h"

namespace {

const char kFatalTitle[] = "Fatal error";
const char kCannotOpenReport[] = "Can't open DBF file!";

// Why a report that was read cannot be opened, for the fatal box.
std::string_view Reason(const ReportFailure& failure) {
  switch (failure.kind) {
    case ReportFailure::kEmptyPath:
      return "Путь к файлу пуст: укажите файл DBF-отчета.";
    case ReportFailure::kUnreadable:
      return ReadFailureText(failure.status);
    case ReportFailure::kNotATable:
      return "Файл не является таблицей DBF.";
    case ReportFailure::kOtherLayout:
      return "Это таблица dBASE II или dBASE 7, а программа читает таблицы "
             "dBASE III, dBASE IV и FoxPro. Сохраните отчет в одном из этих "
             "форматов.";
    case ReportFailure::kDamaged:
      return "Таблица DBF повреждена: размер файла не совпадает с ее "
             "заголовком.";
    case ReportFailure::kOutOfMemory:
      return "Недостаточно памяти.";
    // Neither gets a reason here: kNone is no failure, and ReportFailureText words kNotAReport
    // from `shape` before it would call this.
    case ReportFailure::kNone:
    case ReportFailure::kNotAReport:
      break;
  }
  return "";
}

// For the kinds that need neither a status nor a shape.
ReportFailure Failed(ReportFailure::Kind kind) {
  ReportFailure failure;
  failure.kind = kind;
  return failure;
}

}  // namespace

// After a refusal `report` may already hold the opened table, as when its records fail the check,
// so the returned kind decides whether it may be used.
ReportFailure OpenReport(Platform& platform, const std::string& path,
                         TDbf_File* report) {
  if (path.empty())
    return Failed(ReportFailure::kEmptyPath);
  ReportFailure failure;
  try {
    std::string head;
    uint64_t size = 0;
    ReadStatus status =
        platform.ReadHead(path, kDbfLongestHeader, &head, &size, nullptr);
    if (status == ReadStatus::kOk) {
      DbfLayout layout;
      // The order matters: a file that is no table at all is told first, then a table of another
      // layout, and only what is left counts as damaged.
      if (!ReadDbfLayout(head, size, &layout))
        return Failed(!LooksLikeDbfTable(head)   ? ReportFailure::kNotATable
                      : !HasDbaseIIILayout(head) ? ReportFailure::kOtherLayout
                                                 : ReportFailure::kDamaged);
      failure.shape = CheckReportLayout(layout);
      if (failure.shape.kind != ReportProblem::kNone) {
        failure.kind = ReportFailure::kNotAReport;
        return failure;
      }
      ByteBlock image;
      status = platform.ReadFile(path, false, &image);
      if (status == ReadStatus::kOk) {
        // The file may have changed since its head was read.
        if (!report->Open(std::move(image)))
          return Failed(ReportFailure::kDamaged);
        // The layout is judged again on the bytes now held. Records are checked only if it passes,
        // so a problem of the layout keeps its own message.
        failure.shape = CheckReportLayout(report->Layout());
        if (failure.shape.kind == ReportProblem::kNone)
          failure.shape = CheckReportRecords(report);
        if (failure.shape.kind != ReportProblem::kNone)
          failure.kind = ReportFailure::kNotAReport;
        return failure;
      }
    }
    // Reached when either read fails; `status` is that of the read that did.
    failure.kind = ReportFailure::kUnreadable;
    failure.status = status;
  } catch (const std::bad_alloc&) {
    // Starts from a new failure, dropping what was filled in so far. Other exceptions pass on to
    // the caller.
    return Failed(ReportFailure::kOutOfMemory);
  }
  return failure;
}

const char* ReportFailureTitle(const ReportFailure& failure) {
  // A readable table that is no report gets the ordinary error title, the other kinds the fatal
  // one.
  return failure.kind == ReportFailure::kNotAReport ? kErrorTitle : kFatalTitle;
}

std::string ReportFailureText(const std::string& full_path,
                              const ReportFailure& failure) {
  if (failure.kind == ReportFailure::kNotAReport)
    return ReportProblemText(full_path, failure.shape);
  // An empty path names no file: no line for it.
  std::string text = std::string(kCannotOpenReport) + "\r\n";
  if (!full_path.empty())
    text += full_path + "\r\n";
  return text + std::string(Reason(failure));
}
