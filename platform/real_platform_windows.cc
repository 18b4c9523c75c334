#include "platform/real_platform.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/code_meaning.h"
#include "platform/long_path.h"
#include "platform/system_message.h"
#include "platform/whole_file.h"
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

// The largest piece handed to one ReadFile or WriteFile call.
constexpr DWORD kMaxIo = DWORD{1} << 30;

// A file opened so that any other program may still read, write, rename or
// remove it.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

// The error `code` as a save's failure: the system's own words for it, in
// the user's language, where it has any.
SaveError SystemError(DWORD code) {
  wchar_t text[1024];
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, text, sizeof text / sizeof text[0], nullptr);
  SaveError error = SaveErrorOf(SaveProblem::kSystem);
  error.system_message = BoxedSystemMessage(Utf8FromWide({text, n}));
  error.system_code = code;
  return error;
}

// What the system's error codes mean to a save (any other is told in the
// system's words) and to a read (any other is kCannotOpen).
constexpr CodeMeaning<DWORD> kCodeMeanings[] = {
    {ERROR_FILE_NOT_FOUND, SaveProblem::kNoFolder, ReadStatus::kNotFound},
    {ERROR_PATH_NOT_FOUND, SaveProblem::kNoFolder, ReadStatus::kNotFound},
    {ERROR_ACCESS_DENIED, SaveProblem::kNoPermission,
     ReadStatus::kNoPermission},
    {ERROR_SHARING_VIOLATION, SaveProblem::kInUse, ReadStatus::kInUse},
    {ERROR_LOCK_VIOLATION, SaveProblem::kInUse, ReadStatus::kInUse},
    {ERROR_USER_MAPPED_FILE, SaveProblem::kInUse, ReadStatus::kCannotOpen},
    {ERROR_DISK_FULL, SaveProblem::kDiskFull, ReadStatus::kCannotOpen},
    {ERROR_HANDLE_DISK_FULL, SaveProblem::kDiskFull, ReadStatus::kCannotOpen},
    {ERROR_NOT_ENOUGH_MEMORY, SaveProblem::kOutOfMemory,
     ReadStatus::kCannotOpen},
    {ERROR_OUTOFMEMORY, SaveProblem::kOutOfMemory, ReadStatus::kCannotOpen},
    // Links that go round.
    {ERROR_CANT_RESOLVE_FILENAME, SaveProblem::kLinkLoop,
     ReadStatus::kCannotOpen},
};

// What the system's error `code` means for a save. `file`, where given, is
// the file the failed call was about: one that is read-only is told apart
// from one the user may not write.
SaveError ErrorFromCode(DWORD code, const std::wstring* file = nullptr) {
  if (code == ERROR_ACCESS_DENIED && file) {
    const DWORD attributes = ::GetFileAttributesW(file->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY))
      return SaveErrorOf(SaveProblem::kReadOnly);
  }
  const SaveProblem problem = MeaningOf(kCodeMeanings, code).save;
  return problem != SaveProblem::kSystem ? SaveErrorOf(problem)
                                         : SystemError(code);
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

// Which file the system says `handle` is open on; false where it cannot say.
bool IdOf(HANDLE handle, FileId* id, DWORD* attributes) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info))
    return false;
  *id = {info.dwVolumeSerialNumber,
         (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  *attributes = info.dwFileAttributes;
  return true;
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
// that they could be neither removed nor marked to go: tried once more
// before the run ends.
std::vector<std::wstring>& LeftFiles() {
  static std::vector<std::wstring> files;
  return files;
}

// Marks the program's own file `path`, held by another program, to go when
// the last program lets go of it (a holder that does not share removal
// refuses that too); where it cannot be marked, it is tried once more before
// the run ends.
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

// True when the name `path` (as the system takes it) is a link whose end is
// missing, as nothing opens under a name that is taken: then `end` is set
// to that end's path (as the system takes it), made and named by the
// system, and removed again, or where it cannot be made, `code` to why.
bool MissingLinkEnd(const std::wstring& path, std::wstring* end, DWORD* code) {
  HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  DWORD why = ::GetLastError();
  if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND)
    return false;
  // The link is followed where the system would follow it for this user, to
  // make the file at its end, which names it. Nothing else names the end
  // under Wine, which shows such a link as nothing at all; this is done only
  // at the save, after every check, and only where a name is taken by
  // nothing that opens.
  handle = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  why = ::GetLastError();
  if (handle == INVALID_HANDLE_VALUE) {
    *code = why;
    return true;
  }
  // Windows says whether the file was made; Wine says, through a link, that
  // it was there. Under Wine an empty file where nothing was a moment ago is
  // the one made.
  LARGE_INTEGER size;
  const bool made =
      why != ERROR_ALREADY_EXISTS ||
      (UnderWine() && ::GetFileSizeEx(handle, &size) && size.QuadPart == 0);
  if (!made) {
    // A file has come to the link's end meanwhile.
    ::CloseHandle(handle);
    return false;
  }
  std::wstring named;
  if (FinalPath(handle, &named))
    *end = ExtendedLengthPath(named);
  else
    *code = ::GetLastError();
  FILE_DISPOSITION_INFO gone = {TRUE};
  ::SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
  ::CloseHandle(handle);
  return true;
}

// The temporary file of an atomic save, in the folder where the declaration
// goes.
class WindowsOutputFile : public OutputFile {
 public:
  /// Takes over `handle`, open on `temp_path` (as the system takes it).
  WindowsOutputFile(HANDLE handle, std::wstring temp_path)
      : handle_(handle), temp_path_(std::move(temp_path)) {}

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

  PlaceResult PlaceIfFree(const std::string& path, SaveError* error) override {
    if (!Complete()) {
      Abandon(error_, error);
      return PlaceResult::kFailed;
    }
    const std::wstring target = SystemPath(path);
    SystemReplaceCalls calls;
    DWORD code = PlaceUnderFreeName(calls, target);
    // A link there whose end is missing gives the file to its end.
    std::wstring end;
    if (NameTaken(code) && MissingLinkEnd(target, &end, &code) && !end.empty())
      code = PlaceUnderFreeName(calls, end);
    if (code == 0)
      return PlaceResult::kPlaced;
    // Whatever the error's name, a name that something holds is taken.
    if (NameTaken(code) ||
        ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
      return PlaceResult::kNameTaken;
    Abandon(FailedForHolder(calls, code, temp_path_)
                ? SaveErrorOf(SaveProblem::kTemporaryHeld)
                : ErrorFromCode(code),
            error);
    return PlaceResult::kFailed;
  }

  bool Replace(const std::string& path,
               const std::function<SaveError()>& recheck,
               SaveError* error) override {
    const std::wstring target = SystemPath(path);
    if (!Complete())
      return Abandon(error_, error);
    // The old file goes under a name of our own beside it, so that wherever
    // the replacement fails, it is known where the old file is. Right
    // before each try, the file at the path is judged again.
    SystemReplaceCalls calls;
    const std::wstring backup = FreeBackupName();
    SaveError refusal;
    DWORD attributes = 0;
    const ReplaceOutcome outcome =
        ReplaceKeepingOne(calls, target, temp_path_, backup, [&]() -> uint32_t {
          refusal = recheck();
          if (refusal.problem != SaveProblem::kNone)
            return kReplaceRefused;
          return MayWrite(target, &attributes, &refusal);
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
                   ? SaveErrorOf(SaveProblem::kTemporaryHeld)
               : outcome.security_not_handed_on
                   ? SaveErrorOf(SaveProblem::kAclNotKept)
                   : ErrorFromCode(outcome.error, &target);
      if (!outcome.kept.empty()) {
        // Neither file has the name: the user is told where the one kept is.
        *error = SystemError(outcome.error);
        error->kept = Utf8FromWide(OrdinaryPath(outcome.kept));
        error->kept_old = outcome.kept == backup;
      }
      return false;
    }
    // The file has its name: nothing after this is reported as a failure.
    TakeAttributes(target, attributes);
    FlushPlaced(target);
    return true;
  }

 private:
  // Gives the complete file the free name `target`, waiting a while for a
  // program that holds it; 0, or the system's error (a name taken among
  // them). Under Wine, whose rename takes a link whose end is missing for a
  // free name and replaces it, the file is linked under the name, which
  // any name taken refuses, and its own name then removed; where the file
  // system has no such links, it is renamed.
  DWORD PlaceUnderFreeName(SystemReplaceCalls& calls,
                           const std::wstring& target) {
    const DWORD code = RetryWhileHeld(calls, {temp_path_}, [&]() -> uint32_t {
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

  // True when this user may write and remove the file at `target`, as the
  // replacement will need: a file that is read-only, that the user may not
  // write (by its access list) or that another program holds without
  // sharing is refused here, before anything has changed, and not found out
  // halfway through. Sets `attributes` to its attributes; 0, or the
  // system's error with `error` set to why not.
  static DWORD MayWrite(const std::wstring& target, DWORD* attributes,
                        SaveError* error) {
    *attributes = ::GetFileAttributesW(target.c_str());
    // A read-only file is not the program's to replace, administrator or
    // not.
    if (*attributes != INVALID_FILE_ATTRIBUTES &&
        (*attributes & FILE_ATTRIBUTE_READONLY)) {
      *error = SaveErrorOf(SaveProblem::kReadOnly);
      return ERROR_ACCESS_DENIED;
    }
    HANDLE handle =
        ::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, kShareAll,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      *error = ErrorFromCode(code, &target);
      return code != 0 ? code : kReplaceRefused;
    }
    ::CloseHandle(handle);
    return 0;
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
  // As the system takes it; empty once the file has its final name or is
  // removed.
  std::wstring temp_path_;
  bool failed_ = false;
  SaveError error_;  // why the file failed, once `failed_`
};

// Which file `path` names, links followed; false when it cannot be opened.
bool FileIdAt(const std::string& path, FileId* id) {
  HANDLE handle = OpenToQuery(SystemPath(path));
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  DWORD attributes = 0;
  const bool ok = IdOf(handle, id, &attributes);
  ::CloseHandle(handle);
  return ok;
}

// Opens the file at `path` for reading, sharing it only with readers when
// `exclusive` (no program writes it meanwhile), hands it and its size to
// `read` and closes it: kOk, why it cannot be opened, or kCannotOpen where
// `read` fails. Only files on disk are read, not a pipe or a device named by
// mistake.
ReadStatus ReadPlainFile(
    const std::string& path, bool exclusive,
    const std::function<bool(HANDLE handle, int64_t size)>& read) {
  const std::wstring system_path = SystemPath(path);
  // A device's name ("NUL", "COM1", a pipe's "\\.\pipe\…") is refused
  // before it is opened: opening a pipe connects to its server and takes
  // what it has for another reader.
  if (IsDevicePath(system_path))
    return ReadStatus::kNotAFile;
  const DWORD share =
      exclusive ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE handle =
      ::CreateFileW(system_path.c_str(), GENERIC_READ, share, nullptr,
                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // The system gives a folder "access denied" too.
    if (code == ERROR_ACCESS_DENIED) {
      const DWORD attributes = ::GetFileAttributesW(system_path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReadStatus::kNotAFile;
    }
    return MeaningOf(kCodeMeanings, code).read;
  }
  ReadStatus status = ReadStatus::kNotAFile;
  LARGE_INTEGER size;
  if (::GetFileType(handle) == FILE_TYPE_DISK)
    status = ::GetFileSizeEx(handle, &size) && read(handle, size.QuadPart)
                 ? ReadStatus::kOk
                 : ReadStatus::kCannotOpen;
  ::CloseHandle(handle);
  return status;
}

// Reads file `handle` on from where its last read ended, at most kMaxIo
// bytes a call.
FileReader ReaderOf(HANDLE handle) {
  return [handle](char* data, size_t size) -> int64_t {
    const DWORD piece = size > kMaxIo ? kMaxIo : static_cast<DWORD>(size);
    DWORD got = 0;
    return ::ReadFile(handle, data, piece, &got, nullptr)
               ? static_cast<int64_t>(got)
               : -1;
  };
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

void RealPlatform::ShowMessage(std::string_view title, std::string_view text,
                               BoxIcon icon) {
  ::MessageBoxW(
      nullptr, Wide(text).c_str(), Wide(title).c_str(),
      MB_OK | (icon == BoxIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::vector<std::string> RealPlatform::RemoveLeftFiles() {
  // The program that held them has mostly let go by now: the user has read
  // a box meanwhile, or the run has waited for them twice.
  std::vector<std::wstring> files;
  files.swap(LeftFiles());
  for (const std::wstring& path : files)
    RemoveOwn(path);
  std::vector<std::string> left;
  for (const std::wstring& path : LeftFiles())
    left.push_back(Utf8FromWide(OrdinaryPath(path)));
  return left;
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
    return Fail(SaveErrorOf(SaveProblem::kNotAFile), error);
  if (NamesStream(system_path))
    return Fail(SaveErrorOf(SaveProblem::kStreamName), error);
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
    return Fail(SaveErrorOf(SaveProblem::kNotAFile), error);
  }
  std::wstring final_path;
  const bool named = FinalPath(handle, &final_path);
  ::CloseHandle(handle);
  *target = named ? Utf8FromWide(final_path) : path;
  return true;
}

namespace {

// What the name open as `handle`, a link not followed, holds where it is
// no plain file: kLink for a link (a reparse point that stands for another
// name), kNotAFile for a folder; kFile otherwise, with `id` set.
NameState::Kind KindOfName(HANDLE handle, FileId* id) {
  DWORD attributes = 0;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!IdOf(handle, id, &attributes))
    return NameState::kUnreadable;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag,
                                       sizeof tag) ||
       IsReparseTagNameSurrogate(tag.ReparseTag)))
    return NameState::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return NameState::kNotAFile;
  return NameState::kFile;
}

}  // namespace

bool RealPlatform::LookAt(const std::string& path, NameState* state,
                          SaveError*) {
  *state = NameState();
  const std::wstring system_path = SystemPath(path);
  // A device is not opened: opening a pipe connects to its server.
  if (IsDevicePath(system_path)) {
    state->kind = NameState::kNotAFile;
    return true;
  }
  // Opens the path for `access` with `flags`; where it cannot, the name is
  // `missing` if nothing is found there, else unreadable.
  auto open = [&](DWORD access, DWORD flags, NameState::Kind missing) {
    HANDLE handle = ::CreateFileW(system_path.c_str(), access, kShareAll,
                                  nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      state->kind = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                        ? missing
                        : NameState::kUnreadable;
    }
    return handle;
  };
  // The name itself, a link not followed.
  HANDLE handle =
      open(FILE_READ_ATTRIBUTES,
           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
           NameState::kNothing);
  if (handle == INVALID_HANDLE_VALUE)
    return true;
  state->kind = KindOfName(handle, &state->id);
  ::CloseHandle(handle);
  if (state->kind != NameState::kFile)
    return true;
  // Its bytes are read through a second open that goes on to the data as
  // any reader does (a file a sync client keeps in the cloud is fetched
  // then), which must be the same file.
  handle = open(GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN, NameState::kLink);
  if (handle == INVALID_HANDLE_VALUE)
    return true;
  FileId id;
  DWORD attributes = 0;
  if (!IdOf(handle, &id, &attributes))
    state->kind = NameState::kUnreadable;
  else if (id != state->id)
    state->kind = NameState::kLink;
  else if (::GetFileType(handle) != FILE_TYPE_DISK)
    state->kind = NameState::kNotAFile;
  else if (!ReadFirstBytes(ReaderOf(handle), kJudgedHeadSize, &state->head))
    state->kind = NameState::kUnreadable;
  ::CloseHandle(handle);
  return true;
}

bool RealPlatform::NameTakenInAnyCase(const std::string& path) {
  // The system itself matches names without regard to case.
  return ::GetFileAttributesW(SystemPath(path).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

bool RealPlatform::SameFile(const std::string& a, const std::string& b) {
  FileId ia, ib;
  return FileIdAt(a, &ia) && FileIdAt(b, &ib) && ia == ib;
}

bool RealPlatform::FileExists(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

ReadStatus RealPlatform::ReadFile(const std::string& path, bool exclusive,
                                  ByteBlock* contents) {
  return ReadPlainFile(path, exclusive, [&](HANDLE handle, int64_t size) {
    return ReadWholeFile(size, ReaderOf(handle), contents);
  });
}

ReadStatus RealPlatform::ReadHead(const std::string& path, size_t size,
                                  std::string* head, uint64_t* file_size,
                                  FileId* id) {
  return ReadPlainFile(path, false, [&](HANDLE handle, int64_t whole) {
    std::string bytes;
    DWORD attributes = 0;
    // `id` is set only where the read went well.
    if (!ReadFirstBytes(ReaderOf(handle), size, &bytes) ||
        (id && !IdOf(handle, id, &attributes)))
      return false;
    *head = std::move(bytes);
    *file_size = static_cast<uint64_t>(whole);
    return true;
  });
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
      return std::make_unique<WindowsOutputFile>(handle, std::move(temp));
    code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
      break;
  }
  Fail(ErrorFromCode(code), error);
  return nullptr;
}
