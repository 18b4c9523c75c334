#include "app/save.h"

#include "app/default_name.h"
#include "dbf/dbf_signature.h"
#include "settings/settings.h"
#include "text/name_case.h"

namespace {

// How many names, a second apart, a declaration tries in the default
// folder: a day's worth.
constexpr int kMaxDefaultNames = 24 * 60 * 60;
static_assert(kJudgedHeadSize >= kDbfSignatureSize);

// The XML element whose document is a declaration, and so may be replaced.
constexpr std::string_view kDeclarationElement = "<DECLAR";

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

// Why the file `now` at a path may not be replaced where the run found
// the file `expected` there (null: nothing): as `judge` refuses its first
// bytes, or as changed where nothing, another file or a link is there.
// kNone only where it is still the file `expected` and `judge` takes it.
SaveProblem JudgeAgain(const NameState& now, const FileId* expected,
                       TargetJudge judge) {
  switch (now.kind) {
    case NameState::kNothing:
    case NameState::kLink:
      return SaveProblem::kTargetChanged;
    case NameState::kNotAFile:
      return SaveProblem::kNotAFile;
    case NameState::kUnreadable:
      return SaveProblem::kUnreadable;
    case NameState::kFile:
      break;
  }
  const SaveProblem judged = judge(now.head);
  if (judged != SaveProblem::kNone)
    return judged;
  return expected && now.id == *expected ? SaveProblem::kNone
                                         : SaveProblem::kTargetChanged;
}

}  // namespace

SaveError JudgeTarget(Platform& platform, const std::string& report,
                      const std::string* named, SaveTarget* target) {
  if (!named) {
    target->folder = platform.MapFixedPath(kDefaultFolder);
    return SaveError();
  }
  // An empty argument (a variable a script left unset) names no file.
  if (named->empty())
    return SaveErrorOf(SaveProblem::kEmptyPath);
  SaveError error;
  if (!platform.FollowLinks(*named, &target->path, &error))
    return error;
  const std::string& path = target->path;
  target->folder = platform.FolderOf(path);
  if (IsInputOfTheRun(platform, report, path))
    return SaveErrorOf(SaveProblem::kIsReport);
  for (const char* opz_file : {kSettingsPath, kDirectoryPath})
    if (IsInputOfTheRun(platform, platform.MapFixedPath(opz_file), path))
      return SaveErrorOf(SaveProblem::kIsOpzFile);
  // A file that cannot be read cannot be told to be one that may go.
  std::string head;
  uint64_t size = 0;
  FileId id;
  const ReadStatus status =
      platform.ReadHead(path, kJudgedHeadSize, &head, &size, &id);
  if (status == ReadStatus::kNotFound)
    return SaveError();
  if (status != ReadStatus::kOk)
    return SaveErrorOf(SaveProblem::kUnreadable);
  target->existing = id;
  return SaveErrorOf(JudgeTargetHead(head));
}

SaveError ReplaceJudged(Platform& platform, OutputFile& out,
                        const std::string& path, const FileId* expected,
                        TargetJudge judge) {
  // What has come to the path since the run judged it is refused before
  // anything else is asked of it.
  NameState now;
  SaveError error;
  if (!platform.LookAt(path, &now, &error))
    return error;
  if (now.kind != NameState::kNothing) {
    const SaveProblem judged = JudgeAgain(now, expected, judge);
    if (judged != SaveProblem::kNone)
      return SaveErrorOf(judged);
    // Judged again right before the replace: the window left to anything
    // else is the replace itself. A file gone by then is taken as changed:
    // a rename that would not replace is no longer possible there.
    out.Replace(
        path,
        [&]() -> SaveError {
          NameState last;
          SaveError why;
          if (!platform.LookAt(path, &last, &why))
            return why;
          return SaveErrorOf(JudgeAgain(last, expected, judge));
        },
        &error);
    return error;
  }
  switch (out.PlaceIfFree(path, &error)) {
    case PlaceResult::kPlaced:
    case PlaceResult::kFailed:
      return error;
    case PlaceResult::kNameTaken:
      break;
  }
  // Something has taken the name meanwhile: it stays, as a file found there
  // would have.
  if (!platform.LookAt(path, &now, &error))
    return error;
  return SaveErrorOf(JudgeAgain(now, nullptr, judge));
}

std::unique_ptr<OutputFile> StartOutput(Platform& platform,
                                        const SaveTarget& target,
                                        SaveError* error) {
  return platform.CreateOutput(
      target.folder, !target.path.empty() && platform.FileExists(target.path),
      error);
}

SaveError PlaceOutput(Platform& platform, OutputFile& out,
                      const SaveTarget& target, const LocalTime& now,
                      std::string* path) {
  SaveError error;
  if (!target.path.empty())
    return ReplaceJudged(platform, out, target.path,
                         target.existing ? &*target.existing : nullptr,
                         JudgeTargetHead);
  // Where a declaration of the same second (an earlier run, or one running
  // beside this one) has the name, the next free second's name. The clock is
  // not waited for.
  LocalTime time = now;
  for (int i = 0; i < kMaxDefaultNames; ++i, time = NextSecond(time)) {
    *path = platform.PathInFolder(target.folder, DefaultName(time));
    // Windows, and so OPZ under Wine, takes a name in other letter case for
    // the same name: "…120000.XML" there has this name already.
    if (!platform.NameTakenInAnyCase(*path) &&
        out.PlaceIfFree(*path, &error) != PlaceResult::kNameTaken)
      return error;
  }
  *path = platform.PathInFolder(target.folder, DefaultName(now));
  return SaveErrorOf(SaveProblem::kNoFreeName);
}
