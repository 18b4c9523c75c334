#include "app/run.h"

#include <exception>
#include <memory>

#include "app/default_name.h"
#include "dbf/dbf_file.h"
#include "declaration/declaration.h"
#include "declaration/document.h"
#include "settings/settings.h"
#include "text/cp1251.h"
#include "text/string_list.h"
#include "text/text.h"

namespace {

const char kUsageTitle[] = "DEKLUNO 1.12";
const char kUsageText[] =
    "Утилита формирования XML-файла с отчетом 1ДФ\r\n"
    "по созданному ранее DBF-отчету.\r\n"
    "Формат вызова:\r\n"
    "   dekluno.exe rep.dbf rep.xml\r\n";
const char kFatalTitle[] = "Fatal error";
const char kCannotOpenReport[] = "Can't open DBF file!";

// The folder where declarations go when no output path is given.
const char kDefaultFolder[] = "C:\\opz\\xml";
// How many names, a second apart, a declaration tries there: a day's worth.
constexpr int kMaxDefaultNames = 24 * 60 * 60;

int Convert(const std::vector<std::string>& args, Platform& platform) {
  if (args.size() < 2) {
    platform.ShowMessage(kUsageTitle, Utf8ToCp1251(kUsageText),
                         BoxIcon::kInformation);
    return kExitSuccess;
  }

  TStringList lines;
  SettingsValues settings;
  if (!ReadSettings(platform, &lines, &settings))
    return kExitBoxedError;

  // The report is only read: its bytes stay as they are, whatever happens.
  TDbf_File report;
  std::string image;
  if (platform.ReadFile(args[1], false, &image) != ReadStatus::kOk ||
      !report.Open(std::move(image))) {
    platform.ShowMessage(kFatalTitle, kCannotOpenReport, BoxIcon::kError);
    return kExitBoxedError;
  }

  // The declaration never takes the report's place.
  const bool named = args.size() >= 3;
  if (named && platform.SameFile(args[1], args[2]))
    return kExitAbnormal;

  // A named path is replaced; where it is a symbolic link, the file the link
  // points to is, and the link stays. The default folder only ever gets new
  // files.
  std::string target;
  if (named && !platform.FollowLinks(args[2], &target))
    return kExitAbnormal;
  const std::string folder =
      named ? platform.FolderOf(target) : platform.MapFixedPath(kDefaultFolder);

  // The declaration streams into a temporary file in the folder where it
  // goes and takes its name only once it is complete.
  std::unique_ptr<OutputFile> out = platform.CreateOutput(folder);
  if (!out)
    return kExitAbnormal;

  Document doc;
  doc.AttachOutput(out.get());
  ReportPeriod period = AppendHead(&doc, settings, &report, platform);
  AppendBodyHeader(&doc, settings, period, report);
  RowsSummary rows = AppendRowsTable(&doc, &report);
  AppendTotals(&doc, settings, rows, &report, platform);
  if (!doc.Flush())
    return kExitAbnormal;

  if (named)
    return out->Replace(target) ? kExitSuccess : kExitAbnormal;

  // Named after the clock now; where a declaration of the same second (an
  // earlier run, or one running beside this one) has the name, the next
  // free second's name. The clock is not waited for.
  LocalTime time = platform.Now();
  for (int i = 0; i < kMaxDefaultNames; ++i, time = NextSecond(time)) {
    switch (out->PlaceNew(DefaultName(time))) {
      case PlaceResult::kPlaced:
        return kExitSuccess;
      case PlaceResult::kFailed:
        return kExitAbnormal;
      case PlaceResult::kNameTaken:
        break;
    }
  }
  return kExitAbnormal;
}

}  // namespace

int Run(const std::vector<std::string>& args, Platform& platform) {
  int status;
  try {
    status = Convert(args, platform);
  } catch (...) {
    status = kExitAbnormal;
  }
  if (status == kExitAbnormal)
    platform.WriteError(kAbnormalTermination);
  return status;
}
