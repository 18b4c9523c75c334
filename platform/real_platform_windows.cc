#include "platform/real_platform.h"

#include <cstdint>
#include <cwchar>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "text/cp1251.h"

namespace {

// Files this large are not reports or settings; they are refused whole.
constexpr int64_t kMaxReadSize = int64_t{1} << 31;

// The attributes of a replaced file that its replacement takes on.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The largest piece handed to one ReadFile or WriteFile call.
constexpr DWORD kMaxIo = DWORD{1} << 30;

// Paths travel through the program as UTF-8; Windows takes them as UTF-16.
std::wstring Wide(const std::string& utf8) {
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

// The full path of `path`, or `path` itself where the system cannot say.
std::wstring FullPath(const std::wstring& path) {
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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The temporary file of an atomic save, in the folder where the declaration
// goes.
class WindowsOutputFile : public OutputFile {
 public:
  /// Takes over `handle`, open on `temp_path`; `folder` ends in a separator
  /// (or is a drive, "C:").
  WindowsOutputFile(HANDLE handle, std::wstring folder, std::wstring temp_path)
      : handle_(handle),
        folder_(std::move(folder)),
        temp_path_(std::move(temp_path)) {}

  ~WindowsOutputFile() override { Discard(); }

  bool Write(std::string_view bytes) override {
    if (failed_ || handle_ == INVALID_HANDLE_VALUE)
      return false;
    if (!WriteAll(handle_, bytes))
      failed_ = true;
    return !failed_;
  }

  bool Replace(const std::string& path) override {
    const std::wstring target = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // A read-only file is not the program's to replace, administrator or not.
    if ((attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) ||
        !Complete()) {
      Discard();
      return false;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // A new file.
      if (!::MoveFileExW(temp_path_.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Discard();
        return false;
      }
      temp_path_.clear();
      return true;
    }
    // The replaced file hands on its attributes and security; then its new
    // content and name are flushed, since ReplaceFileW cannot write through.
    // Both by their full paths: Wine's ReplaceFileW refuses a bare file name.
    if (!::ReplaceFileW(FullPath(target).c_str(), FullPath(temp_path_).c_str(),
                        nullptr, 0, nullptr, nullptr)) {
      // It can fail having removed the replaced file: the declaration then
      // takes the free name as a new file.
      if (::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
          ::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
          ::MoveFileExW(temp_path_.c_str(), target.c_str(),
                        MOVEFILE_WRITE_THROUGH)) {
        temp_path_.clear();
        return true;
      }
      Discard();
      return false;
    }
    temp_path_.clear();
    // Where ReplaceFileW has not carried the attributes a user sets over (Wine
    // does not), they are set again.
    const DWORD now = ::GetFileAttributesW(target.c_str());
    if (now == INVALID_FILE_ATTRIBUTES)
      return false;
    if ((now & kKeptAttributes) != (attributes & kKeptAttributes)) {
      const DWORD wanted =
          (now & ~kKeptAttributes) | (attributes & kKeptAttributes);
      if (!::SetFileAttributesW(target.c_str(),
                                wanted ? wanted : FILE_ATTRIBUTE_NORMAL))
        return false;
    }
    HANDLE replaced =
        ::CreateFileW(target.c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (replaced == INVALID_HANDLE_VALUE)
      return false;
    bool ok = ::FlushFileBuffers(replaced) != 0;
    return ::CloseHandle(replaced) != 0 && ok;
  }

  PlaceResult PlaceNew(const std::string& name) override {
    if (!Complete()) {
      Discard();
      return PlaceResult::kFailed;
    }
    const std::wstring target = folder_ + Wide(name);
    if (!::MoveFileExW(temp_path_.c_str(), target.c_str(),
                       MOVEFILE_WRITE_THROUGH)) {
      // Whatever the error's name, a name that something holds is taken.
      if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return PlaceResult::kNameTaken;
      Discard();
      return PlaceResult::kFailed;
    }
    temp_path_.clear();
    return PlaceResult::kPlaced;
  }

 private:
  // Puts the file on disk and closes it; later calls only tell whether that
  // went well.
  bool Complete() {
    if (failed_ || temp_path_.empty())
      return false;
    if (handle_ == INVALID_HANDLE_VALUE)
      return true;
    bool ok = ::FlushFileBuffers(handle_) != 0;
    ok = ::CloseHandle(handle_) != 0 && ok;
    handle_ = INVALID_HANDLE_VALUE;
    failed_ = !ok;
    return ok;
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
  std::wstring folder_;
  // Empty once the file has its final name or is removed.
  std::wstring temp_path_;
  bool failed_ = false;
};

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
  UINT type =
      MB_OK | (icon == BoxIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION);
  ::MessageBoxW(nullptr, WideFromCp1251(text).c_str(),
                WideFromCp1251(title).c_str(), type);
}

void RealPlatform::WriteError(std::string_view bytes) {
  // A program started from the desktop has no standard error: the text is
  // then dropped.
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return;
  WriteAll(handle, bytes);
}

LocalTime RealPlatform::Now() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.millisecond = st.wMilliseconds;
  return t;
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

namespace {

// The file at `path` opened for questions about it only (no reading or
// writing, shared with everybody, a folder too); INVALID_HANDLE_VALUE when
// there is none.
HANDLE OpenToQuery(const std::string& path) {
  return ::CreateFileW(Wide(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

// The volume and index that name the file at `path`; false when it cannot
// be opened.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = OpenToQuery(path);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool ok = ::GetFileInformationByHandle(handle, info) != 0;
  ::CloseHandle(handle);
  return ok;
}

}  // namespace

bool RealPlatform::FollowLinks(const std::string& path, std::string* target) {
  *target = path;
  // The system names the file at the end of any links (Wine's unix links
  // included, which it shows as plain files). Where it cannot say, or no
  // file exists yet, the path stands as given.
  HANDLE handle = OpenToQuery(path);
  if (handle == INVALID_HANDLE_VALUE)
    return true;
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(
      handle, &final_path[0], static_cast<DWORD>(final_path.size()), 0);
  if (n >= final_path.size()) {
    final_path.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(handle, &final_path[0],
                                    static_cast<DWORD>(final_path.size()), 0);
  }
  ::CloseHandle(handle);
  if (n == 0 || n >= final_path.size())
    return true;
  final_path.resize(n);
  // "\\?\C:\..." is "C:\...", "\\?\UNC\server\..." is "\\server\...", where
  // the shorter form is not too long for the usual calls.
  if (final_path.size() < MAX_PATH) {
    if (final_path.rfind(LR"(\\?\UNC\)", 0) == 0)
      final_path = LR"(\\)" + final_path.substr(8);
    else if (final_path.rfind(LR"(\\?\)", 0) == 0)
      final_path = final_path.substr(4);
  }
  *target = Utf8FromWide(final_path);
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
  DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

ReadStatus RealPlatform::ReadFile(const std::string& path, bool exclusive,
                                  std::string* contents) {
  DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE handle =
      ::CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr,
                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? ReadStatus::kNotFound
               : ReadStatus::kCannotOpen;
  }
  // Only files on disk are read, not a pipe or a device named by mistake.
  LARGE_INTEGER size;
  if (::GetFileType(handle) != FILE_TYPE_DISK ||
      !::GetFileSizeEx(handle, &size) || size.QuadPart >= kMaxReadSize) {
    ::CloseHandle(handle);
    return ReadStatus::kCannotOpen;
  }
  std::string bytes;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  size_t filled = 0;
  bool ok = true;
  while (filled < bytes.size()) {
    size_t room = bytes.size() - filled;
    DWORD piece = room > kMaxIo ? kMaxIo : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!::ReadFile(handle, &bytes[filled], piece, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    filled += got;
  }
  bytes.resize(filled);
  // The file may have grown since it was measured: take the rest too.
  char tail[65536];
  while (ok && filled == static_cast<size_t>(size.QuadPart)) {
    DWORD got = 0;
    if (!::ReadFile(handle, tail, sizeof tail, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    bytes.append(tail, got);
    if (static_cast<int64_t>(bytes.size()) >= kMaxReadSize)
      ok = false;
  }
  ::CloseHandle(handle);
  if (!ok)
    return ReadStatus::kCannotOpen;
  *contents = std::move(bytes);
  return ReadStatus::kOk;
}

std::unique_ptr<OutputFile> RealPlatform::CreateOutput(
    const std::string& folder) {
  std::string base = folder.empty() ? std::string(".") : folder;
  // "C:\" and "C:" take the name as they are; other folders need a separator.
  if (!IsSeparator(base.back()) && base.back() != ':')
    base += '\\';
  std::wstring prefix = Wide(base);
  // A name of our own, taken only if nobody has it yet.
  unsigned seed = ::GetCurrentProcessId() * 2654435761u ^
                  static_cast<unsigned>(::GetTickCount64());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[32];
    std::swprintf(name, 32, L".dekluno-%08x.tmp", seed + attempt * 0x9e3779b9u);
    std::wstring temp = prefix + name;
    HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return std::make_unique<WindowsOutputFile>(handle, prefix,
                                                 std::move(temp));
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return nullptr;
  }
  return nullptr;
}
