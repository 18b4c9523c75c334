#include "app/run.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "app/default_name.h"
#include "app/save_message.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_signature.h"
#include "dbf/report_check.h"
#include "declaration/declaration.h"
#include "declaration/document.h"
#include "platform/read_failure.h"
#include "settings/settings.h"
#include "text/cp1251.h"
#include "text/name_case.h"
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
const char kFatalTitle[] = "Fatal error";
const char kCannotOpenReport[] = "Can't open DBF file!";
// Why a report that was read cannot be opened, for the fatal box.
const char kNotATable[] = "Файл не является таблицей DBF.";
const char kDamagedTable[] =
    "Таблица DBF повреждена: размер файла не совпадает с ее заголовком.";
const char kOtherLayout[] =
    "Это таблица dBASE II или dBASE 7, а программа читает таблицы dBASE III, "
    "dBASE IV и FoxPro. Сохраните отчет в одном из этих форматов.";
const char kEmptyPath[] = "Путь к файлу пуст: укажите файл DBF-отчета.";
const char kOutOfMemory[] = "Недостаточно памяти.";

// The folder where declarations go when no output path is given.
const char kDefaultFolder[] = "C:\\opz\\xml";
// How many names, a second apart, a declaration tries there: a day's worth.
constexpr int kMaxDefaultNames = 24 * 60 * 60;
static_assert(kJudgedHeadSize >= kDbfSignatureSize);

// Where the run was to save the declaration, and why it could not.
struct SaveFailure {
  std::string path;  // as named, or the file's in the default folder
  SaveError error;
};

// The last part of `path`, after its last separator.
std::string_view NameOf(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// True when `target`, where the declaration would go, is the existing file
// at `input`, or, where nothing is there yet, names it in other letter case
// in the same folder: Windows matches names without regard to case, so
// under Wine the new file would stand beside the input as a second copy of
// it.
bool IsInputOfTheRun(Platform& platform, const std::string& input,
                     const std::string& target) {
  if (platform.SameFile(input, target))
    return true;
  return !platform.FileExists(target) && platform.FileExists(input) &&
         NamesEqualIgnoringCase(NameOf(input), NameOf(target)) &&
         platform.SameFile(platform.FolderOf(input), platform.FolderOf(target));
}

// Opens the report at `path` into `report` and checks that it has the shape
// of a 1ДФ report: first what its header tells, from its first bytes, then
// its records, so that a table of any size that is no report is refused
// before it is read whole. False where it cannot be read, with `why` set
// (UTF-8), or has not that shape, with `problem` set.
bool OpenReport(Platform& platform, const std::string& path, TDbf_File* report,
                std::string_view* why, ReportProblem* problem) {
  if (path.empty()) {
    *why = kEmptyPath;
    return false;
  }
  try {
    std::string head;
    uint64_t size = 0;
    ReadStatus status =
        platform.ReadHead(path, kDbfLongestHeader, &head, &size, nullptr);
    if (status == ReadStatus::kOk) {
      DbfLayout layout;
      if (!ReadDbfLayout(head, size, &layout)) {
        *why = !LooksLikeDbfTable(head)   ? kNotATable
               : !HasDbaseIIILayout(head) ? kOtherLayout
                                          : kDamagedTable;
        return false;
      }
      *problem = CheckReportLayout(layout);
      if (problem->kind != ReportProblem::kNone)
        return false;
      ByteBlock image;
      status = platform.ReadFile(path, false, &image);
      if (status == ReadStatus::kOk) {
        // The file may have changed since its head was read.
        if (!report->Open(std::move(image))) {
          *why = kDamagedTable;
          return false;
        }
        *problem = CheckReportLayout(report->Layout());
        if (problem->kind == ReportProblem::kNone)
          *problem = CheckReportRecords(report);
        return problem->kind == ReportProblem::kNone;
      }
    }
    *why = ReadFailureText(status);
  } catch (const std::bad_alloc&) {
    *why = kOutOfMemory;
  }
  return false;
}

// The XML element whose document is a declaration, and so may be replaced.
constexpr std::string_view kDeclarationElement = "<DECLAR";

// Moves `*head` past the first `end` in it (the end of a comment, of a
// processing instruction); false where it holds none.
bool SkipPast(std::string_view* head, std::string_view end) {
  const size_t at = head->find(end);
  if (at == std::string_view::npos)
    return false;
  head->remove_prefix(at + end.size());
  return true;
}

// True when `head`, a file's first bytes, begins a declaration: after an
// optional UTF-8 byte-order mark, blanks, the XML declaration, comments and
// processing instructions, in any order, the first element is DECLAR, and
// all of that lies within `head`.
bool StartsDeclaration(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF")
    head.remove_prefix(3);
  for (;;) {
    const size_t first = head.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
      return false;
    head.remove_prefix(first);
    if (head.substr(0, 2) == "<?") {
      if (!SkipPast(&head, "?>"))
        return false;
    } else if (head.substr(0, 4) == "<!--") {
      head.remove_prefix(4);
      if (!SkipPast(&head, "-->"))
        return false;
    } else {
      // What comes next is the first element, with no document type
      // before it.
      if (head.substr(0, kDeclarationElement.size()) != kDeclarationElement)
        return false;
      head.remove_prefix(kDeclarationElement.size());
      return !head.empty() && std::string_view(" \t\r\n/>").find(head[0]) !=
                                  std::string_view::npos;
    }
  }
}

// Whether a declaration may replace the existing file whose first bytes are
// `head`: only an earlier declaration or an empty file, since what else a
// path may hold is the user's. kNone where it may.
SaveProblem JudgeTargetHead(std::string_view head) {
  if (head.empty() || StartsDeclaration(head))
    return SaveProblem::kNone;
  // A second report, most often: two dropped on the program at once.
  return LooksLikeDbfTable(head) ? SaveProblem::kIsDbfTable
                                 : SaveProblem::kNotDeclaration;
}

// Where a named declaration may not go: over an input of the run, or over
// a file JudgeTargetHead refuses. A file that cannot be read cannot be told
// to be one it takes. kNone where it may go, with `*existing` set to the
// file found there, or null where there is none.
SaveProblem ForbiddenTarget(Platform& platform, const std::string& report,
                            const std::string& target,
                            std::optional<FileId>* existing) {
  if (IsInputOfTheRun(platform, report, target))
    return SaveProblem::kIsReport;
  for (const char* opz_file : {kSettingsPath, kDirectoryPath})
    if (IsInputOfTheRun(platform, platform.MapFixedPath(opz_file), target))
      return SaveProblem::kIsOpzFile;
  std::string head;
  uint64_t size = 0;
  FileId id;
  const ReadStatus status =
      platform.ReadHead(target, kJudgedHeadSize, &head, &size, &id);
  existing->reset();
  if (status == ReadStatus::kNotFound)
    return SaveProblem::kNone;
  if (status != ReadStatus::kOk)
    return SaveProblem::kUnreadable;
  *existing = id;
  return JudgeTargetHead(head);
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

// The conversion; where it cannot save the declaration, kExitAbnormal with
// `failure` telling where and why. Every file it made is gone by the time it
// returns.
int Convert(const std::vector<std::string>& args, Platform& platform,
            SaveFailure* failure) {
  if (args.size() < 2) {
    platform.ShowMessage(kUsageTitle, Utf8ToCp1251(kUsageText),
                         BoxIcon::kInformation);
    return kExitSuccess;
  }

  // Where the declaration goes, as far as it is known before the clock is
  // read, for the box should the run fail on the way (out of memory).
  const bool named = args.size() >= 3;
  const std::string folder =
      named ? std::string() : platform.MapFixedPath(kDefaultFolder);
  failure->path = named ? args[2] : folder;

  TStringList lines;
  SettingsValues settings;
  if (!ReadSettings(platform, &lines, &settings))
    return kExitBoxedError;

  // The report is only read: its bytes stay as they are, whatever happens.
  // A table that would give a declaration with wrong figures is refused
  // before any file is made.
  TDbf_File report;
  std::string_view why;
  ReportProblem problem;
  if (!OpenReport(platform, args[1], &report, &why, &problem)) {
    if (problem.kind != ReportProblem::kNone) {
      platform.ShowMessageUtf8(
          kErrorTitle, ReportProblemText(platform.FullPath(args[1]), problem),
          BoxIcon::kError);
    } else {
      // An empty path names no file; made full, it would name the folder.
      const std::string shown =
          args[1].empty() ? "" : platform.FullPath(args[1]) + "\r\n";
      platform.ShowMessageUtf8(
          kFatalTitle,
          std::string(kCannotOpenReport) + "\r\n" + shown + std::string(why),
          BoxIcon::kError);
    }
    return kExitBoxedError;
  }

  // One moment of the clock serves the two fill dates and the default name,
  // so that a run across midnight cannot give the declaration two dates.
  LocalTime now;
  if (!platform.Now(&now)) {
    failure->error.problem = SaveProblem::kBadClock;
    return kExitAbnormal;
  }

  if (!named)
    failure->path = platform.PathInFolder(folder, DefaultName(now));
  SaveError& error = failure->error;

  // A named path is replaced; where it is a symbolic link, the file the link
  // points to is, and the link stays. It only ever takes the place of an
  // earlier declaration or an empty file. The default folder only ever gets
  // new files.
  std::string target;
  std::optional<FileId> existing;
  if (named) {
    // An empty argument (a variable a script left unset) names no file.
    if (args[2].empty()) {
      error.problem = SaveProblem::kEmptyPath;
      return kExitAbnormal;
    }
    if (!platform.FollowLinks(args[2], &target, &error))
      return kExitAbnormal;
    error.problem = ForbiddenTarget(platform, args[1], target, &existing);
    if (error.problem != SaveProblem::kNone)
      return kExitAbnormal;
  }

  // The declaration streams into a temporary file in the folder where it
  // goes and takes its name only once it is complete.
  std::unique_ptr<OutputFile> out =
      platform.CreateOutput(named ? platform.FolderOf(target) : folder,
                            named && platform.FileExists(target), &error);
  if (!out)
    return kExitAbnormal;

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

  if (named)
    return out->Replace(target, existing ? &*existing : nullptr,
                        JudgeTargetHead, &error)
               ? Saved(platform, args[2])
               : kExitAbnormal;

  // Where a declaration of the same second (an earlier run, or one running
  // beside this one) has the name, the next free second's name. The clock is
  // not waited for.
  LocalTime time = now;
  for (int i = 0; i < kMaxDefaultNames; ++i, time = NextSecond(time)) {
    const std::string name = DefaultName(time);
    failure->path = platform.PathInFolder(folder, name);
    switch (out->PlaceNew(name, &error)) {
      case PlaceResult::kPlaced:
        return Saved(platform, failure->path);
      case PlaceResult::kFailed:
        return kExitAbnormal;
      case PlaceResult::kNameTaken:
        break;
    }
  }
  failure->path = platform.PathInFolder(folder, DefaultName(now));
  error.problem = SaveProblem::kNoFreeName;
  return kExitAbnormal;
}

// Shows why the declaration could not be saved: in a box, since a program
// started from the desktop has no other place the user looks.
void ShowSaveFailure(Platform& platform, const SaveFailure& failure) {
  platform.ShowMessageUtf8(
      kErrorTitle,
      SaveErrorText(failure.path.empty() ? std::string()
                                         : platform.FullPath(failure.path),
                    failure.error),
      BoxIcon::kError);
}

}  // namespace

std::string_view UsageText() { return kUsageText; }

int Run(const std::vector<std::string>& args, Platform& platform) {
  SaveFailure failure;
  int status;
  try {
    status = Convert(args, platform, &failure);
  } catch (const std::bad_alloc&) {
    status = kExitAbnormal;
    failure.error.problem = SaveProblem::kOutOfMemory;
  } catch (...) {
    status = kExitAbnormal;
    failure.error.problem = SaveProblem::kSystem;
  }
  if (status == kExitAbnormal) {
    try {
      ShowSaveFailure(platform, failure);
    } catch (...) {
      // Without the memory for the box, the message below still tells.
    }
    platform.WriteError(kAbnormalTermination);
  }
  return status;
}
