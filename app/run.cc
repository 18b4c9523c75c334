#include "app/run.h"

#include <exception>
#include <memory>
#include <new>

#include "app/default_name.h"
#include "app/open_report.h"
#include "app/save.h"
#include "app/save_message.h"
#include "dbf/dbf_file.h"
#include "declaration/declaration.h"
#include "declaration/document.h"
#include "settings/settings.h"
#include "text/string_list.h"
#include "text/text.h"

namespace {

const char kUsageTitle[] = "DEKLUNO 1.12";
const char kUsageText[] =
    "Утилита формирования XML-файла с отчетом 1ДФ\r\n"
    "по созданному ранее DBF-отчету.\r\n"
    "Формат вызова:\r\n"
#ifdef _WIN32
    "   dekluno.exe rep.dbf rep.xml\r\n";
#else
    // The Linux program is called by its own name.
    "   dekluno rep.dbf rep.xml\r\n";
#endif

// Why a run ended without a declaration: one of its stages' problems.
struct RunFailure {
  enum Kind { kNone, kUsage, kSettings, kReport, kSave };
  Kind kind = kNone;
  SettingsProblem settings;
  ReportFailure report;
  /// kSave: where the declaration was to go (as named, or the file's in the
  /// default folder), and why it could not.
  std::string path;
  SaveError save;
};

// The conversion; where it ends without a declaration, `failure` tells why.
// Every file it made is gone by the time it returns.
void Convert(const std::vector<std::string>& args, Platform& platform,
             RunFailure* failure) {
  if (args.size() < 2) {
    failure->kind = RunFailure::kUsage;
    return;
  }

  // Where the declaration goes, as far as it is known before the clock is
  // read, for the box should the run fail on the way (out of memory).
  const std::string* named = args.size() >= 3 ? &args[2] : nullptr;
  failure->path = named ? *named : platform.MapFixedPath(kDefaultFolder);

  TStringList lines;
  SettingsValues settings;
  failure->settings = ReadSettings(platform, &lines, &settings);
  if (failure->settings.kind != SettingsProblem::kNone) {
    failure->kind = RunFailure::kSettings;
    return;
  }

  // The report is only read: its bytes stay as they are, whatever happens.
  // A table that would give a declaration with wrong figures is refused
  // before any file is made.
  TDbf_File report;
  failure->report = OpenReport(platform, args[1], &report);
  if (failure->report.kind != ReportFailure::kNone) {
    failure->kind = RunFailure::kReport;
    return;
  }

  failure->kind = RunFailure::kSave;
  SaveError& error = failure->save;
  // One moment of the clock serves the two fill dates and the default name,
  // so that a run across midnight cannot give the declaration two dates.
  LocalTime now;
  if (!platform.Now(&now)) {
    error.problem = SaveProblem::kBadClock;
    return;
  }
  SaveTarget target;
  error = JudgeTarget(platform, args[1], named, &target);
  if (!named)
    failure->path = platform.PathInFolder(target.folder, DefaultName(now));
  if (error.problem != SaveProblem::kNone)
    return;

  // The declaration streams into a temporary file in the folder where it
  // goes and takes its name only once it is complete.
  std::unique_ptr<OutputFile> out = StartOutput(platform, target, &error);
  if (!out)
    return;
  Document doc;
  doc.AttachOutput(out.get());
  ReportPeriod period = AppendHead(&doc, settings, &report, now);
  AppendBodyHeader(&doc, settings, period, report);
  // A write that fails ends the making of lines at once; the save below
  // tells it, with its reason.
  RowsSummary rows = AppendRowsTable(&doc, &report);
  if (!doc.Failed())
    AppendTotals(&doc, settings, rows, &report, now);
  doc.Flush();

  error = PlaceOutput(platform, *out, target, now, &failure->path);
  if (error.problem == SaveProblem::kNone)
    failure->kind = RunFailure::kNone;
}

// The full path of `path` as a box names it; an empty path names no file.
std::string Shown(Platform& platform, const std::string& path) {
  return path.empty() ? std::string() : platform.FullPath(path);
}

// Tells the user where the declaration was saved, at `path`, and gives the
// status of a success, which nothing here can undo.
int Saved(Platform& platform, const std::string& path) {
  try {
    platform.TellSaved(platform.FullPath(path));
  } catch (...) {
    // Without the memory to tell it, the declaration is still saved.
  }
  return kExitSuccess;
}

// Shows the box of a run that ended without a declaration for a reason
// other than the save (for the usage, how to call the program); its exit
// status.
int ShowBox(Platform& platform, const std::string& report,
            const RunFailure& failure) {
  switch (failure.kind) {
    case RunFailure::kUsage:
      platform.ShowMessage(kUsageTitle, kUsageText, BoxIcon::kInformation);
      return kExitSuccess;
    case RunFailure::kSettings:
      platform.ShowMessage(kErrorTitle, SettingsProblemText(failure.settings),
                           BoxIcon::kError);
      return kExitBoxedError;
    case RunFailure::kReport:
      platform.ShowMessage(
          ReportFailureTitle(failure.report),
          ReportFailureText(Shown(platform, report), failure.report),
          BoxIcon::kError);
      return kExitBoxedError;
    case RunFailure::kNone:
    case RunFailure::kSave:
      break;
  }
  return kExitSuccess;
}

// Names the program's own files that stay after one more try to remove
// them, in a box, whatever the run's status: the declaration, where it was
// saved, is in place all the same.
void ShowLeftFiles(Platform& platform) {
  try {
    const std::vector<std::string> left = platform.RemoveLeftFiles();
    if (!left.empty())
      platform.ShowMessage(kUsageTitle, LeftFilesText(left),
                           BoxIcon::kInformation);
  } catch (...) {
    // Without the memory for the box, the run's status still tells.
  }
}

// Runs the conversion and shows its box, if any; the exit status.
int ConvertAndShow(const std::vector<std::string>& args, Platform& platform) {
  RunFailure failure;
  try {
    Convert(args, platform, &failure);
    if (failure.kind == RunFailure::kNone)
      return Saved(platform, failure.path);
    if (failure.kind != RunFailure::kSave)
      return ShowBox(platform, args.size() >= 2 ? args[1] : "", failure);
  } catch (const std::bad_alloc&) {
    failure.save.problem = SaveProblem::kOutOfMemory;
  } catch (...) {
    failure.save.problem = SaveProblem::kSystem;
  }
  try {
    platform.ShowMessage(
        kErrorTitle, SaveErrorText(Shown(platform, failure.path), failure.save),
        BoxIcon::kError);
  } catch (...) {
    // Without the memory for the box, the message below still tells.
  }
  platform.WriteError(kAbnormalTermination);
  return kExitAbnormal;
}

}  // namespace

std::string_view UsageText() { return kUsageText; }

// Every box is shown here: in a box, since a program started from the
// desktop has no other place the user looks.
int Run(const std::vector<std::string>& args, Platform& platform) {
  const int status = ConvertAndShow(args, platform);
  // Only now, with the box of the run read, if it had one: a program that
  // held a file of the program's own has mostly let go of it by then.
  ShowLeftFiles(platform);
  return status;
}
