#include "platform/real_platform.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/long_path.h"
#include "platform/system_message.h"
#include "platform/windows_replace.h"
#include "text/cp1251.h"

static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);
static_assert(kAttributeNormal == FILE_ATTRIBUTE_NORMAL);
static_assert(kAttributeNotContentIndexed ==
              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorLockViolation == ERROR_LOCK_VIOLATION);
static_assert(kErrorUnableToRemoveReplaced == ERROR_UNABLE_TO_REMOVE_REPLACED);
static_assert(kErrorUnableToMoveReplacement ==
              ERROR_UNABLE_TO_MOVE_REPLACEMENT);
static_assert(kErrorUnableToMoveReplacement2 ==
              ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);

namespace {

// Files this large are not reports or settings; they are refused whole.
constexpr int64_t kMaxReadSize = int64_t{1} << 31;

// The largest piece handed to one ReadFile or WriteFile call.
constexpr DWORD kMaxIo = DWORD{1} << 30;

// A file opened so that any other program may still read, write, rename or
// remove it.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool ReadInto(HANDLE handle, char* data, size_t size, size_t* filled);

// Paths travel through the program as UTF-8; Windows takes them as UTF-16.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty())
    return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                          static_cast<int>(utf8.size()), &wide[0], n);
  return wide;
}

bool WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD piece =
        bytes.size() > kMaxIo ? kMaxIo : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr) ||
        written == 0)
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// The full path of `path`, "." and ".." resolved, or `path` itself where
// the system cannot say.
std::wstring FullWidePath(const std::wstring& path) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0)
    return path;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
  if (n == 0 || n >= full.size())
    return path;
  full.resize(n);
  return full;
}

// `path` in the form every call to the system takes it: full, and in its
// extended-length form, so that a path past MAX_PATH (260) works on every
// Windows, whatever its settings. Paths shown to the user keep their
// ordinary form.
std::wstring SystemPath(const std::string& path) {
  return ExtendedLengthPath(FullWidePath(Wide(path)));
}

// The path of the file `name` in `folder`. "C:\" and "C:" take the name as
// they are; other folders need a separator.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty())
    return name;
  const char last = folder.back();
  if (last == '\\' || last == '/' || last == ':')
    return folder + name;
  return folder + "\\" + name;
}

// The system's own words for the error `code`, in the user's language.
std::string SystemMessageText(DWORD code) {
  wchar_t text[1024];
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, text, sizeof text / sizeof text[0], nullptr);
  std::string message = BoxedSystemMessage(Utf8FromWide({text, n}));
  if (message.empty())
    message = "Ошибка Windows " + std::to_string(code) + ".";
  return message;
}

// What the system's error `code` means for a save. `file`, where given, is
// the file the failed call was about: one that is read-only is told apart
// from one the user may not write.
SaveError ErrorFromCode(DWORD code, const std::wstring* file = nullptr) {
  SaveError error;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      error.problem = SaveProblem::kNoFolder;
      break;
    case ERROR_ACCESS_DENIED: {
      const DWORD attributes =
          file ? ::GetFileAttributesW(file->c_str()) : INVALID_FILE_ATTRIBUTES;
      error.problem = attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & FILE_ATTRIBUTE_READONLY)
                          ? SaveProblem::kReadOnly
                          : SaveProblem::kNoPermission;
      break;
    }
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      error.problem = SaveProblem::kInUse;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      error.problem = SaveProblem::kDiskFull;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      error.problem = SaveProblem::kOutOfMemory;
      break;
    case ERROR_CANT_RESOLVE_FILENAME:  // links that go round
      error.problem = SaveProblem::kLinkLoop;
      break;
    default:
      error.problem = SaveProblem::kSystem;
      error.system_message = SystemMessageText(code);
      break;
  }
  return error;
}

// Sets `*error` to `why` and returns false, for a failed step.
bool Fail(const SaveError& why, SaveError* error) {
  *error = why;
  return false;
}

// The file at `path` (as the system takes it) opened for questions about it
// only (no reading or writing, shared with everybody, a folder too);
// INVALID_HANDLE_VALUE when there is none.
HANDLE OpenToQuery(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Sets `path` to the ordinary path of the file open as `handle`, links
// followed; false where the system cannot say.
bool FinalPath(HANDLE handle, std::wstring* path) {
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(
      handle, &final_path[0], static_cast<DWORD>(final_path.size()), 0);
  if (n >= final_path.size()) {
    final_path.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(handle, &final_path[0],
                                    static_cast<DWORD>(final_path.size()), 0);
  }
  if (n == 0 || n >= final_path.size())
    return false;
  final_path.resize(n);
  *path = OrdinaryPath(final_path);
  return true;
}

// True when the program runs under Wine, whose file calls differ from
// Windows' where links are concerned.
bool UnderWine() {
  static const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"),
                                            "wine_get_version") != nullptr;
  return wine;
}

// True when `code` says that a name is taken.
bool NameTaken(DWORD code) {
  return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

// How `judge` takes the file open as `handle` for reading: kNone where it
// may be replaced, else why not (kUnreadable where its first bytes cannot be
// read).
SaveProblem JudgeOpenFile(HANDLE handle, TargetJudge judge) {
  if (::GetFileType(handle) != FILE_TYPE_DISK)
    return SaveProblem::kNotAFile;
  std::string head(kJudgedHeadSize, '\0');
  size_t filled = 0;
  if (!ReadInto(handle, head.data(), head.size(), &filled))
    return SaveProblem::kUnreadable;
  head.resize(filled);
  return judge(head);
}

// The calls a replacement makes, as the system answers them.
class SystemReplaceCalls : public ReplaceCalls {
 public:
  uint32_t ReplaceFile(const std::wstring& replaced,
                       const std::wstring& replacement,
                       const std::wstring& backup) override {
    return ::ReplaceFileW(replaced.c_str(), replacement.c_str(), backup.c_str(),
                          0, nullptr, nullptr)
               ? 0
               : ::GetLastError();
  }
  uint32_t Move(const std::wstring& from, const std::wstring& to) override {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)
               ? 0
               : ::GetLastError();
  }
  uint32_t Delete(const std::wstring& path) override {
    return ::DeleteFileW(path.c_str()) ? 0 : ::GetLastError();
  }
  bool Exists(const std::wstring& path) override {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool Held(const std::wstring& path) override {
    HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    }
    ::CloseHandle(handle);
    return false;
  }
  void Pause(uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

// The program's own files that another program held past every wait, so
// that they could be neither removed nor marked to go: tried again after
// each box, since the user takes seconds to answer it.
std::vector<std::wstring>& LeftFiles() {
  static std::vector<std::wstring> files;
  return files;
}

// Marks the program's own file `path`, held by another program, to go when
// the last program lets go of it (a holder that does not share removal
// refuses that too); where it cannot be marked, it is tried again after the
// next box.
void LeaveToGo(const std::wstring& path) {
  HANDLE handle =
      ::CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return;
  }
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    LeftFiles().push_back(path);
}

// Removes the program's own file `path`, waiting a while for a program that
// holds it (an antivirus scanning it), else leaves it to go later.
void RemoveOwn(const std::wstring& path) {
  SystemReplaceCalls calls;
  if (RemoveOwnFile(calls, path) != 0 && calls.Exists(path))
    LeaveToGo(path);
}

// Removes the files left by earlier failures, where their holders have let
// go meanwhile.
void RemoveLeftFiles() {
  std::vector<std::wstring> files;
  files.swap(LeftFiles());
  for (const std::wstring& path : files)
    RemoveOwn(path);
}

// Why the file open as `handle`, which has come to a path that was free
// when the run judged it, is not replaced: as `judge` refuses it, or as
// changed where `judge` would take it.
SaveProblem AppearedFileRefusal(HANDLE handle, TargetJudge judge) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return SaveProblem::kNotAFile;
  const SaveProblem problem = JudgeOpenFile(handle, judge);
  return problem == SaveProblem::kNone ? SaveProblem::kTargetChanged : problem;
}

// Why the file that has taken the name `path` since the run judged it may
// not be replaced: as `judge` refuses it, or as changed where it would take
// it. A name that is taken though nothing opens under it is a link whose end
// is missing: then true, with `end` set to that end's path (as the system
// takes it), made and named by the system, and removed again.
bool JudgeNameTaken(const std::wstring& path, TargetJudge judge,
                    std::wstring* end, SaveError* error) {
  HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    // A file (or a folder): judged as the run judges a file it finds.
    *error = {AppearedFileRefusal(handle, judge), {}};
    ::CloseHandle(handle);
    return false;
  }
  DWORD code = ::GetLastError();
  if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
    // Held, or no right to read: as the run says of a file it cannot read.
    *error = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
                     code == ERROR_ACCESS_DENIED
                 ? SaveError{SaveProblem::kUnreadable, {}}
                 : ErrorFromCode(code);
    return false;
  }
  // The link is followed where the system would follow it for this user, to
  // make the file at its end, which names it. Nothing else names the end
  // under Wine, which shows such a link as nothing at all; this is done only
  // here, at the save, after every check, and only where a name is taken
  // by nothing that opens.
  handle = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  code = ::GetLastError();
  if (handle == INVALID_HANDLE_VALUE) {
    *error = ErrorFromCode(code);
    return false;
  }
  // Windows says whether the file was made; Wine says, through a link, that
  // it was there. Under Wine an empty file where nothing was a moment ago is
  // the one made.
  LARGE_INTEGER size;
  const bool made =
      code != ERROR_ALREADY_EXISTS ||
      (UnderWine() && ::GetFileSizeEx(handle, &size) && size.QuadPart == 0);
  if (!made) {
    // A file has come to the link's end meanwhile.
    *error = {AppearedFileRefusal(handle, judge), {}};
    ::CloseHandle(handle);
    return false;
  }
  std::wstring named;
  const bool ok = FinalPath(handle, &named);
  const DWORD name_code = ok ? ERROR_SUCCESS : ::GetLastError();
  FILE_DISPOSITION_INFO gone = {TRUE};
  ::SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
  ::CloseHandle(handle);
  if (!ok) {
    *error = ErrorFromCode(name_code);
    return false;
  }
  *end = ExtendedLengthPath(named);
  return true;
}

// The temporary file of an atomic save, in the folder where the declaration
// goes.
class WindowsOutputFile : public OutputFile {
 public:
  /// Takes over `handle`, open on `temp_path` (as the system takes it) in
  /// `folder` (as CreateOutput was given it).
  WindowsOutputFile(HANDLE handle, std::string folder, std::wstring temp_path)
      : handle_(handle),
        folder_(std::move(folder)),
        temp_path_(std::move(temp_path)) {}

  ~WindowsOutputFile() override { Discard(); }

  bool Write(std::string_view bytes) override {
    if (failed_ || handle_ == INVALID_HANDLE_VALUE)
      return false;
    if (!WriteAll(handle_, bytes)) {
      error_ = ErrorFromCode(::GetLastError());
      failed_ = true;
    }
    return !failed_;
  }

  bool Replace(const std::string& path, const FileId* expected,
               TargetJudge judge, SaveError* error) override {
    const std::wstring target = SystemPath(path);
    // A device's name ("NUL", "CON") is no file to replace, and a stream
    // ("out.xml:s") no file of its own.
    if (IsDevicePath(target))
      return Abandon({SaveProblem::kNotAFile, {}}, error);
    if (NamesStream(target))
      return Abandon({SaveProblem::kStreamName, {}}, error);
    if (!Complete())
      return Abandon(error_, error);
    if (!expected)
      return PlaceAtFreeName(target, judge, error);
    // The old file goes under a name of our own beside it, so that wherever
    // the replacement fails, it is known where the old file is. Right
    // before each try, the file at the path is judged again.
    SystemReplaceCalls calls;
    const std::wstring backup = FreeBackupName();
    SaveError refusal;
    DWORD attributes = 0;
    const ReplaceOutcome outcome =
        ReplaceKeepingOne(calls, target, temp_path_, backup, [&] {
          return StillJudgedFile(target, *expected, judge, &attributes,
                                 &refusal);
        });
    temp_path_.clear();  // placed, removed, or kept on purpose
    if (!outcome.left.empty())
      LeaveToGo(outcome.left);
    if (outcome.refused) {
      failed_ = true;
      *error = refusal;
      return false;
    }
    if (outcome.error != 0) {
      failed_ = true;
      *error = outcome.replacement_held
                   ? SaveError{SaveProblem::kTemporaryHeld, {}}
               : outcome.security_not_handed_on
                   ? SaveError{SaveProblem::kAclNotKept, {}}
                   : ErrorFromCode(outcome.error, &target);
      if (!outcome.kept.empty()) {
        // Neither file has the name: the user is told where the one kept is.
        error->problem = SaveProblem::kSystem;
        error->system_message =
            SystemMessageText(outcome.error) +
            (outcome.kept == backup ? "\r\nПрежний файл сохранен как:\r\n"
                                    : "\r\nДекларация сохранена как:\r\n") +
            Utf8FromWide(OrdinaryPath(outcome.kept));
      }
      return false;
    }
    // The file has its name: nothing after this is reported as a failure.
    TakeAttributes(target, attributes);
    FlushPlaced(target);
    return true;
  }

  PlaceResult PlaceNew(const std::string& name, SaveError* error) override {
    if (!Complete()) {
      Abandon(error_, error);
      return PlaceResult::kFailed;
    }
    const std::wstring target = SystemPath(JoinPath(folder_, name));
    SystemReplaceCalls calls;
    const DWORD code = PlaceUnderFreeName(calls, target);
    if (code == 0)
      return PlaceResult::kPlaced;
    // Whatever the error's name, a name that something holds is taken.
    if (NameTaken(code) ||
        ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
      return PlaceResult::kNameTaken;
    Abandon(FailedForHolder(calls, code, temp_path_)
                ? SaveError{SaveProblem::kTemporaryHeld, {}}
                : ErrorFromCode(code),
            error);
    return PlaceResult::kFailed;
  }

 private:
  // Gives the complete file the name `target`, which nothing had when the
  // run judged it, never replacing what has taken it since: that stays,
  // refused as `judge` refuses it. A link there whose end is missing gives
  // the file to its end. False, with the file removed and `error` set, on
  // any failure.
  bool PlaceAtFreeName(const std::wstring& target, TargetJudge judge,
                       SaveError* error) {
    SystemReplaceCalls calls;
    DWORD code = PlaceUnderFreeName(calls, target);
    std::wstring end;
    SaveError refusal;
    if (NameTaken(code)) {
      if (!JudgeNameTaken(target, judge, &end, &refusal))
        return Abandon(refusal, error);
      code = PlaceUnderFreeName(calls, end);
      if (NameTaken(code))
        return Abandon({SaveProblem::kTargetChanged, {}}, error);
    }
    if (code == 0)
      return true;
    return Abandon(FailedForHolder(calls, code, temp_path_)
                       ? SaveError{SaveProblem::kTemporaryHeld, {}}
                       : ErrorFromCode(code),
                   error);
  }

  // Gives the complete file the free name `target`, waiting a while for a
  // program that holds it; 0, or the system's error (a name taken among
  // them). Under Wine, whose rename takes a link whose end is missing for a
  // free name and replaces it, the file is linked under the name, which
  // any name taken refuses, and its own name then removed; where the file
  // system has no such links, it is renamed.
  DWORD PlaceUnderFreeName(SystemReplaceCalls& calls,
                           const std::wstring& target) {
    const DWORD code = RetryWhileHeld(calls, temp_path_, [&]() -> uint32_t {
      if (!UnderWine())
        return calls.Move(temp_path_, target);
      if (calls.Held(temp_path_))
        return ERROR_SHARING_VIOLATION;
      if (::CreateHardLinkW(target.c_str(), temp_path_.c_str(), nullptr)) {
        RemoveOwn(temp_path_);
        return 0;
      }
      const DWORD link_code = ::GetLastError();
      return NameTaken(link_code) ? link_code : calls.Move(temp_path_, target);
    });
    if (code == 0)
      temp_path_.clear();
    return code;
  }

  // True when the file at `target` may still be replaced now: it is the
  // file `expected` (not a link put in its place), `judge` still takes its
  // first bytes, and this user may write and remove it, as the replacement
  // will need: a file the user may not write (by its access list) or that
  // another program holds without sharing is refused here, before anything
  // has changed, and not found out halfway through. Sets `attributes` to
  // its attributes, or `error` to why not.
  static bool StillJudgedFile(const std::wstring& target,
                              const FileId& expected, TargetJudge judge,
                              DWORD* attributes, SaveError* error) {
    // The name itself, a link not followed: its attributes, and whether it
    // is still the file judged. Its bytes are read through a second open
    // that goes on to the data as any reader does (a file a sync client
    // keeps in the cloud is fetched then), which must be the same file.
    BY_HANDLE_FILE_INFORMATION info;
    SaveProblem problem =
        OpenJudged(target, FILE_READ_ATTRIBUTES,
                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                   expected, nullptr, &info);
    if (problem == SaveProblem::kNone &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      problem = SaveProblem::kNotAFile;
    // A read-only file is not the program's to replace, administrator or
    // not.
    else if (problem == SaveProblem::kNone &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
      problem = SaveProblem::kReadOnly;
    else if (problem == SaveProblem::kNone)
      problem = OpenJudged(target, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN,
                           expected, judge, nullptr);
    if (problem != SaveProblem::kNone)
      return Fail({problem, {}}, error);
    *attributes = info.dwFileAttributes;
    HANDLE handle =
        ::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, kShareAll,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return Fail(ErrorFromCode(::GetLastError(), &target), error);
    ::CloseHandle(handle);
    return true;
  }

  // Opens `target` with `access` and `flags`, sharing everything, and says
  // why it is not the file `expected` or, where `judge` is given, why
  // `judge` refuses its first bytes: kTargetChanged where another file or a
  // link has the name or nothing has it, kUnreadable where it cannot be
  // opened or read. Sets `info`, where given, to what the system says of it.
  static SaveProblem OpenJudged(const std::wstring& target, DWORD access,
                                DWORD flags, const FileId& expected,
                                TargetJudge judge,
                                BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE handle = ::CreateFileW(target.c_str(), access, kShareAll, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                 ? SaveProblem::kTargetChanged
                 : SaveProblem::kUnreadable;
    }
    BY_HANDLE_FILE_INFORMATION own;
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    SaveProblem problem = SaveProblem::kNone;
    if (!::GetFileInformationByHandle(handle, &own))
      problem = SaveProblem::kUnreadable;
    else if (FileId{own.dwVolumeSerialNumber,
                    (uint64_t{own.nFileIndexHigh} << 32) | own.nFileIndexLow} !=
                 expected ||
             ((own.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
              (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo,
                                               &tag, sizeof tag) ||
               IsReparseTagNameSurrogate(tag.ReparseTag))))
      problem = SaveProblem::kTargetChanged;
    else if (judge)
      problem = JudgeOpenFile(handle, judge);
    ::CloseHandle(handle);
    if (info)
      *info = own;
    return problem;
  }

  // A name beside the temporary file that nothing has: the temporary name
  // with ".bak" for ".tmp", numbered where that is taken.
  std::wstring FreeBackupName() const {
    const std::wstring stem = temp_path_.substr(0, temp_path_.size() - 4);
    std::wstring name = stem + L".bak";
    for (int n = 1; n < 100 && ::GetFileAttributesW(name.c_str()) !=
                                   INVALID_FILE_ATTRIBUTES;
         ++n)
      name = stem + L"-" + std::to_wstring(n) + L".bak";
    return name;
  }

  // The attributes a user sets are taken from the replaced file's
  // `attributes`, where ReplaceFileW has not carried them over (Wine does
  // not), and the archive bit is set, as on any file newly written.
  static void TakeAttributes(const std::wstring& target, DWORD attributes) {
    const DWORD now = ::GetFileAttributesW(target.c_str());
    if (now == INVALID_FILE_ATTRIBUTES)
      return;
    const DWORD wanted = ReplacementAttributes(now, attributes);
    if (wanted != now)
      ::SetFileAttributesW(target.c_str(), wanted);
  }

  // Puts the replaced file's new content and name on disk, since
  // ReplaceFileW cannot write through.
  static void FlushPlaced(const std::wstring& target) {
    HANDLE replaced =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (replaced == INVALID_HANDLE_VALUE)
      return;
    ::FlushFileBuffers(replaced);
    ::CloseHandle(replaced);
  }

  // Puts the file on disk and closes it; later calls only tell whether that
  // went well. False with `error_` set on failure.
  bool Complete() {
    if (failed_ || temp_path_.empty())
      return false;
    if (handle_ == INVALID_HANDLE_VALUE)
      return true;
    bool ok = ::FlushFileBuffers(handle_) != 0;
    if (!ok)
      error_ = ErrorFromCode(::GetLastError());
    ok = ::CloseHandle(handle_) != 0 && ok;
    handle_ = INVALID_HANDLE_VALUE;
    failed_ = !ok;
    return ok;
  }

  // Removes the temporary file and reports `why` in `error`; false.
  bool Abandon(const SaveError& why, SaveError* error) {
    *error = why;
    Discard();
    return false;
  }

  // Closes and removes the temporary file, if any.
  void Discard() {
    failed_ = true;
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
    if (!temp_path_.empty()) {
      RemoveOwn(temp_path_);
      temp_path_.clear();
    }
  }

  HANDLE handle_;
  std::string folder_;
  // As the system takes it; empty once the file has its final name or is
  // removed.
  std::wstring temp_path_;
  bool failed_ = false;
  SaveError error_;  // why the file failed, once `failed_`
};

// The volume and index that name the file at `path`; false when it cannot
// be opened.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = OpenToQuery(SystemPath(path));
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool ok = ::GetFileInformationByHandle(handle, info) != 0;
  ::CloseHandle(handle);
  return ok;
}

// Why the file at `path` (as the system takes it) could not be opened for
// reading, by the system's error `code`.
ReadStatus ReadStatusFromCode(DWORD code, const std::wstring& path) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ReadStatus::kNotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ReadStatus::kInUse;
    case ERROR_ACCESS_DENIED: {
      // The system gives this for a folder too.
      const DWORD attributes = ::GetFileAttributesW(path.c_str());
      return attributes != INVALID_FILE_ATTRIBUTES &&
                     (attributes & FILE_ATTRIBUTE_DIRECTORY)
                 ? ReadStatus::kNotAFile
                 : ReadStatus::kNoPermission;
    }
    default:
      return ReadStatus::kCannotOpen;
  }
}

// Opens the file at `path` for reading, sharing it only with readers when
// `exclusive` (no program writes it meanwhile), and sets `size`;
// INVALID_HANDLE_VALUE with `status` set when it cannot be read. Only files on
// disk are read, not a pipe or a device named by mistake.
HANDLE OpenToRead(const std::string& path, bool exclusive, int64_t* size,
                  ReadStatus* status) {
  const DWORD share =
      exclusive ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const std::wstring system_path = SystemPath(path);
  // A device's name ("NUL", "COM1", a pipe's "\\.\pipe\…") is refused
  // before it is opened: opening a pipe connects to its server and takes
  // what it has for another reader.
  if (IsDevicePath(system_path)) {
    *status = ReadStatus::kNotAFile;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle =
      ::CreateFileW(system_path.c_str(), GENERIC_READ, share, nullptr,
                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *status = ReadStatusFromCode(::GetLastError(), system_path);
    return INVALID_HANDLE_VALUE;
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    *status = ReadStatus::kNotAFile;
    return INVALID_HANDLE_VALUE;
  }
  LARGE_INTEGER file_size;
  if (!::GetFileSizeEx(handle, &file_size)) {
    ::CloseHandle(handle);
    *status = ReadStatus::kCannotOpen;
    return INVALID_HANDLE_VALUE;
  }
  *size = file_size.QuadPart;
  return handle;
}

// Reads from `handle` into the `size` bytes at `data` from `*filled` on
// until they are full or the file ends; false on a failed read.
bool ReadInto(HANDLE handle, char* data, size_t size, size_t* filled) {
  while (*filled < size) {
    size_t room = size - *filled;
    DWORD piece = room > kMaxIo ? kMaxIo : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!::ReadFile(handle, data + *filled, piece, &got, nullptr))
      return false;
    if (got == 0)
      break;
    *filled += got;
  }
  return true;
}

}  // namespace

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty())
    return std::string();
  const int length = static_cast<int>(wide.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0,
                                nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &utf8[0], n, nullptr,
                          nullptr);
  return utf8;
}

namespace {

void ShowBox(const std::wstring& title, const std::wstring& text,
             BoxIcon icon) {
  UINT type =
      MB_OK | (icon == BoxIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION);
  ::MessageBoxW(nullptr, text.c_str(), title.c_str(), type);
  // The program that held a file of the program's own has mostly let go of
  // it by the time the user has read the box.
  RemoveLeftFiles();
}

}  // namespace

void RealPlatform::ShowMessage(std::string_view title, std::string_view text,
                               BoxIcon icon) {
  ShowBox(Wide(title), Wide(text), icon);
}

void RealPlatform::WriteError(std::string_view bytes) {
  // A program started from the desktop has no standard error: the text is
  // then dropped.
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return;
  WriteAll(handle, bytes);
}

bool RealPlatform::Now(LocalTime* now) {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  LocalTime& t = *now;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.millisecond = st.wMilliseconds;
  return true;
}

std::string RealPlatform::MapFixedPath(std::string_view windows_path) {
  return std::string(windows_path);
}

std::string RealPlatform::FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    // "C:out.xml" lies in the current folder of drive C:.
    if (path.size() >= 2 && path[1] == ':')
      return path.substr(0, 2);
    return ".";
  }
  // The root keeps its separator: "\x.xml" and "C:\x.xml" lie in "\" and "C:\".
  if (slash == 0 || path[slash - 1] == ':')
    return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string RealPlatform::PathInFolder(const std::string& folder,
                                       const std::string& name) {
  return JoinPath(folder, name);
}

std::string RealPlatform::FullPath(const std::string& path) {
  return Utf8FromWide(FullWidePath(Wide(path)));
}

bool RealPlatform::FollowLinks(const std::string& path, std::string* target,
                               SaveError* error) {
  // The system names the file at the end of any links (Wine's unix links
  // included, which it shows as plain files).
  const std::wstring system_path = SystemPath(path);
  // A device's name leads to no file, and a stream is no file of its own
  // (on NTFS, "report.dbf:s" is a part of the report): refused before
  // anything is touched.
  if (IsDevicePath(system_path))
    return Fail({SaveProblem::kNotAFile, {}}, error);
  if (NamesStream(system_path))
    return Fail({SaveProblem::kStreamName, {}}, error);
  HANDLE handle = OpenToQuery(system_path);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // No file there yet, or no folder, which the save tells: the path
    // stands as given. A link there whose end is missing is found by the
    // save, which takes no name that something has: the declaration then
    // goes where it points, and the link stays.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      *target = path;
      return true;
    }
    return Fail(ErrorFromCode(code, &system_path), error);
  }
  // A folder is no file to replace, and no file to read to tell what it is.
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(handle);
    return Fail({SaveProblem::kNotAFile, {}}, error);
  }
  std::wstring final_path;
  const bool named = FinalPath(handle, &final_path);
  ::CloseHandle(handle);
  *target = named ? Utf8FromWide(final_path) : path;
  return true;
}

bool RealPlatform::SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return FileIdentity(a, &ia) && FileIdentity(b, &ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool RealPlatform::FileExists(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

ReadStatus RealPlatform::ReadFile(const std::string& path, bool exclusive,
                                  ByteBlock* contents) {
  ReadStatus status = ReadStatus::kOk;
  int64_t size = 0;
  HANDLE handle = OpenToRead(path, exclusive, &size, &status);
  if (handle == INVALID_HANDLE_VALUE)
    return status;
  // Files this large are refused whole; their first bytes may still be read.
  if (size >= kMaxReadSize) {
    ::CloseHandle(handle);
    return ReadStatus::kCannotOpen;
  }
  ByteBlock bytes(static_cast<size_t>(size));
  size_t filled = 0;
  bool ok = ReadInto(handle, bytes.data(), bytes.size(), &filled);
  bytes.Shorten(filled);
  // The file may have grown since it was measured: take the rest too.
  char tail[65536];
  while (ok && filled == static_cast<size_t>(size)) {
    DWORD got = 0;
    if (!::ReadFile(handle, tail, sizeof tail, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    bytes.Append(std::string_view(tail, got));
    if (static_cast<int64_t>(bytes.size()) >= kMaxReadSize)
      ok = false;
  }
  ::CloseHandle(handle);
  if (!ok)
    return ReadStatus::kCannotOpen;
  *contents = std::move(bytes);
  return ReadStatus::kOk;
}

ReadStatus RealPlatform::ReadHead(const std::string& path, size_t size,
                                  std::string* head, uint64_t* file_size,
                                  FileId* id) {
  ReadStatus status = ReadStatus::kOk;
  int64_t whole = 0;
  HANDLE handle = OpenToRead(path, false, &whole, &status);
  if (handle == INVALID_HANDLE_VALUE)
    return status;
  std::string bytes(size, '\0');
  size_t filled = 0;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = ReadInto(handle, bytes.data(), bytes.size(), &filled) &&
                  (!id || ::GetFileInformationByHandle(handle, &info));
  ::CloseHandle(handle);
  if (!ok)
    return ReadStatus::kCannotOpen;
  bytes.resize(filled);
  *head = std::move(bytes);
  *file_size = static_cast<uint64_t>(whole);
  if (id)
    *id = {info.dwVolumeSerialNumber,
           (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return ReadStatus::kOk;
}

// The new file inherits its folder's security either way; a replaced one's
// is handed on by ReplaceFileW.
std::unique_ptr<OutputFile> RealPlatform::CreateOutput(
    const std::string& folder, bool, SaveError* error) {
  const std::string base = folder.empty() ? std::string(".") : folder;
  // A name of our own, taken only if nobody has it yet.
  unsigned seed = ::GetCurrentProcessId() * 2654435761u ^
                  static_cast<unsigned>(::GetTickCount64());
  DWORD code = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".dekluno-%08x.tmp",
                  seed + attempt * 0x9e3779b9u);
    std::wstring temp = SystemPath(JoinPath(base, name));
    HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return std::make_unique<WindowsOutputFile>(handle, base, std::move(temp));
    code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
      break;
  }
  Fail(ErrorFromCode(code), error);
  return nullptr;
}
