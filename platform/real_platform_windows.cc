#include "platform/real_platform.h"

#include <cstdint>
#include <cstdio>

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

static_assert(kErrorUnableToRemoveReplaced == ERROR_UNABLE_TO_REMOVE_REPLACED);
static_assert(kErrorUnableToMoveReplacement ==
              ERROR_UNABLE_TO_MOVE_REPLACEMENT);
static_assert(kErrorUnableToMoveReplacement2 ==
              ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);

namespace {

// Files this large are not reports or settings; they are refused whole.
constexpr int64_t kMaxReadSize = int64_t{1} << 31;

// The attributes of a replaced file that its replacement takes on.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

// Box texts are cp1251; the box takes them in UTF-16 through our own table.
std::wstring WideFromCp1251(std::string_view text) {
  std::u16string utf16 = Cp1251ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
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

// True when something has the name `path` though no file is found there: a
// link whose end is missing. Windows shows the link's own attributes; Wine
// shows a dangling unix link as nothing at all, so the name is asked by
// making it anew, as a file that goes again when closed: only a taken name
// refuses that.
bool TakenByLinkToNothing(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  HANDLE handle = ::CreateFileW(path.c_str(), DELETE, kShareAll, nullptr,
                                CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  const DWORD code = ::GetLastError();
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

// Sets `end` to where the link at `path`, whose end is missing, points. The
// system follows the link to make the file there (only where it would follow
// it for this user), which names it; the file made to ask goes again, unless
// another program has written it meanwhile. False, with `error` set, where
// the file cannot be made there (its folder is missing, say).
bool DanglingLinkEnd(const std::wstring& path, std::wstring* end,
                     SaveError* error) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return Fail(ErrorFromCode(::GetLastError()), error);
  const bool named = FinalPath(handle, end);
  const DWORD code = named ? ERROR_SUCCESS : ::GetLastError();
  LARGE_INTEGER size;
  if (::GetFileSizeEx(handle, &size) && size.QuadPart == 0) {
    FILE_DISPOSITION_INFO gone = {TRUE};
    ::SetFileInformationByHandle(handle, FileDispositionInfo, &gone,
                                 sizeof gone);
  }
  ::CloseHandle(handle);
  return named || Fail(ErrorFromCode(code), error);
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
};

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

  bool Replace(const std::string& path, const FileId* /*expected*/,
               TargetJudge /*judge*/, SaveError* error) override {
    const std::wstring target = SystemPath(path);
    // A device's name ("NUL", "CON") is no file to replace.
    if (IsDevicePath(target))
      return Abandon({SaveProblem::kNotAFile, {}}, error);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // Only a name the system says is free takes a new file; where it
      // cannot say, nothing is risked.
      const DWORD code = ::GetLastError();
      if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
        return Abandon(ErrorFromCode(code, &target), error);
      if (!Complete())
        return Abandon(error_, error);
      if (!::MoveFileExW(temp_path_.c_str(), target.c_str(),
                         MOVEFILE_WRITE_THROUGH))
        return Abandon(ErrorFromCode(::GetLastError()), error);
      temp_path_.clear();
      return true;
    }
    // A read-only file is not the program's to replace, administrator or not.
    if (attributes & FILE_ATTRIBUTE_READONLY)
      return Abandon({SaveProblem::kReadOnly, {}}, error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      return Abandon({SaveProblem::kNotAFile, {}}, error);
    SaveError refusal;
    if (!MayReplace(target, &refusal))
      return Abandon(refusal, error);
    if (!Complete())
      return Abandon(error_, error);
    // The old file goes under a name of our own beside it, so that wherever
    // the replacement fails, it is known where the old file is.
    SystemReplaceCalls calls;
    const std::wstring backup = FreeBackupName();
    const ReplaceOutcome outcome =
        ReplaceKeepingOne(calls, target, temp_path_, backup);
    temp_path_.clear();  // placed, removed, or kept on purpose
    if (outcome.error != 0) {
      failed_ = true;
      *error = ErrorFromCode(outcome.error, &target);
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
    if (::MoveFileExW(temp_path_.c_str(), target.c_str(),
                      MOVEFILE_WRITE_THROUGH)) {
      temp_path_.clear();
      return PlaceResult::kPlaced;
    }
    const DWORD code = ::GetLastError();
    // Whatever the error's name, a name that something holds is taken.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ||
        ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
      return PlaceResult::kNameTaken;
    Abandon(ErrorFromCode(code), error);
    return PlaceResult::kFailed;
  }

 private:
  // True when the existing file `target` may be replaced by this user now.
  // It is opened for writing and removal, sharing everything, as the
  // replacement will need it: a file the user may not write (by its access
  // list) or that another program holds without sharing is refused here,
  // before anything has changed, and not found out halfway through. Only a
  // file on disk is replaced, not a device or a pipe.
  static bool MayReplace(const std::wstring& target, SaveError* error) {
    HANDLE handle =
        ::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, kShareAll,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
      return Fail(ErrorFromCode(::GetLastError(), &target), error);
    const bool on_disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    return on_disk || Fail({SaveProblem::kNotAFile, {}}, error);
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

  // Where ReplaceFileW has not carried over the attributes a user sets (Wine
  // does not), they are set again from the replaced file's `attributes`.
  static void TakeAttributes(const std::wstring& target, DWORD attributes) {
    const DWORD now = ::GetFileAttributesW(target.c_str());
    if (now == INVALID_FILE_ATTRIBUTES ||
        (now & kKeptAttributes) == (attributes & kKeptAttributes))
      return;
    const DWORD wanted =
        (now & ~kKeptAttributes) | (attributes & kKeptAttributes);
    ::SetFileAttributesW(target.c_str(),
                         wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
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
      ::DeleteFileW(temp_path_.c_str());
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

// Opens the file at `path` for reading, sharing it with nobody when
// `exclusive`, and sets `size`; INVALID_HANDLE_VALUE with `status` set when
// it cannot be read. Only files on disk are read, not a pipe or a device
// named by mistake.
HANDLE OpenToRead(const std::string& path, bool exclusive, int64_t* size,
                  ReadStatus* status) {
  const DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const std::wstring system_path = SystemPath(path);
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
}

}  // namespace

void RealPlatform::ShowMessage(std::string_view title, std::string_view text,
                               BoxIcon icon) {
  ShowBox(WideFromCp1251(title), WideFromCp1251(text), icon);
}

void RealPlatform::ShowMessageUtf8(std::string_view title,
                                   std::string_view text, BoxIcon icon) {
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
  // A device's name leads to no file.
  if (IsDevicePath(system_path))
    return Fail({SaveProblem::kNotAFile, {}}, error);
  HANDLE handle = OpenToQuery(system_path);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    std::wstring end;
    if (code == ERROR_FILE_NOT_FOUND && TakenByLinkToNothing(system_path)) {
      // A link whose end is missing stays a link: the declaration goes
      // where it points.
      if (!DanglingLinkEnd(system_path, &end, error))
        return false;
      *target = Utf8FromWide(end);
      return true;
    }
    // No file there yet, or no folder, which the save tells: the path
    // stands as given.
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
