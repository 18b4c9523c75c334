#include "platform/real_platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "text/cp1251.h"

namespace {

// Files this large are not reports or settings; they are refused whole.
constexpr int64_t kMaxReadSize = int64_t{1} << 31;

// Symbolic links followed, one after another, before they count as a loop
// (the kernel's own limit).
constexpr int kMaxLinks = 40;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Asks for the memory of a large buffer in huge pages where the system has
// them: a fresh page costs a fault when first touched, and a report of a
// hundred megabytes is tens of thousands of small pages.
void AdviseHugePages(const char* data, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t begin =
      (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end =
      (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin)
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z')
      x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Temporary files to remove when a signal ends the process, so that an
// interrupted run leaves nothing behind. The slots are read in a signal
// handler, hence plain atomic pointers; a file that finds no free slot is
// only not removed on a signal.
constexpr int kCleanupSlots = 8;
std::atomic<const char*> g_temporaries[kCleanupSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

// The signals that end a run from outside: Ctrl+C, kill, a closed terminal.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndingSignals)
    sigaddset(&set, signal_number);
  return set;
}

extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  for (std::atomic<const char*>& slot : g_temporaries)
    if (const char* path = slot.load())
      ::unlink(path);
  // The handler was reset on entry: the signal, raised again, ends the
  // process as it would have without us once this handler returns.
  ::raise(signal_number);
}

// Installs RemoveTemporariesAndEnd, once, for every ending signal that is
// not ignored (a run started with nohup or in the background keeps ignoring
// what it was told to ignore).
void InstallCleanupHandlers() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTemporariesAndEnd;
  action.sa_flags = SA_RESETHAND;
  action.sa_mask = EndingSignalSet();
  for (int signal_number : kEndingSignals) {
    struct sigaction old;
    if (::sigaction(signal_number, nullptr, &old) == 0 &&
        old.sa_handler != SIG_IGN)
      ::sigaction(signal_number, &action, nullptr);
  }
}

// Holds the ending signals back while a temporary file comes into being,
// changes its name or goes, so that the list of files to remove is right
// whenever a handler reads it.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    const sigset_t held = EndingSignalSet();
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Adds `path` to the files removed on a signal; false when no slot is free.
bool RegisterTemporary(const char* path) {
  for (std::atomic<const char*>& slot : g_temporaries) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path))
      return true;
  }
  return false;
}

void UnregisterTemporary(const char* path) {
  for (std::atomic<const char*>& slot : g_temporaries) {
    const char* expected = path;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

// Syncs the folder `folder`, so that a name given to a file there survives a
// power loss. A file system that cannot sync folders (EINVAL) has nothing
// to wait for.
bool SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  return ::close(fd) == 0 && ok;
}

// Gives the new file `fd` the permissions the file `replaced` had: owner and
// group where the process may set them, then the mode bits (a change of
// owner clears the set-user-ID bits, so it comes first). Without a file to
// replace, the permissions of any file the user creates.
bool TakePermissions(int fd, const struct stat* replaced) {
  if (!replaced) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0;
  }
  if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0)
    ::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid);
  return ::fchmod(fd, replaced->st_mode & 07777) == 0;
}

// Renames `from` to `to` unless `to` exists: 0, or -1 with errno (EEXIST
// when the name is taken). Where the file system cannot rename that way, a
// second link is made under the new name and the old name removed.
int RenameUnlessTaken(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return -1;
  if (::link(from, to) != 0)
    return -1;
  ::unlink(from);
  return 0;
}

// The temporary file of an atomic save, in the folder where the declaration
// goes.
class PosixOutputFile : public OutputFile {
 public:
  /// Takes over `fd`, open on `temp_path` in `folder`, registered for
  /// removal on a signal.
  PosixOutputFile(int fd, std::string folder, std::unique_ptr<char[]> temp_path)
      : fd_(fd), folder_(std::move(folder)), temp_path_(std::move(temp_path)) {}

  ~PosixOutputFile() override { Discard(); }

  bool Write(std::string_view bytes) override {
    if (failed_ || fd_ < 0)
      return false;
    if (!WriteAll(fd_, bytes)) {
      failed_ = true;
      return false;
    }
    written_ += bytes.size();
#ifdef SYNC_FILE_RANGE_WRITE
    // Start putting the bytes on disk now, a few megabytes at a time, while
    // the rest is being made, so that the sync at the end has little left to
    // wait for.
    if (written_ - started_ >= kStartWriteback) {
      ::sync_file_range(fd_, static_cast<off_t>(started_),
                        static_cast<off_t>(written_ - started_),
                        SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
#endif
    return true;
  }

  bool Replace(const std::string& path) override {
    // A file that exists must be a plain file this user may write: the
    // rename alone would replace a read-only file, since it asks only the
    // folder, and would put a file in the place of a device or a pipe.
    struct stat replaced;
    bool exists = ::stat(path.c_str(), &replaced) == 0;
    if ((!exists && errno != ENOENT) ||
        (exists &&
         (!S_ISREG(replaced.st_mode) ||
          ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)) ||
        !Complete(exists ? &replaced : nullptr)) {
      Discard();
      return false;
    }
    {
      EndingSignalsHeld held;
      if (::rename(temp_path_.get(), path.c_str()) != 0) {
        Discard();
        return false;
      }
      ForgetTemporaryName();
    }
    return SyncFolder(folder_);
  }

  PlaceResult PlaceNew(const std::string& name) override {
    if (!Complete(nullptr)) {
      Discard();
      return PlaceResult::kFailed;
    }
    const std::string path = folder_ + "/" + name;
    {
      EndingSignalsHeld held;
      if (RenameUnlessTaken(temp_path_.get(), path.c_str()) != 0) {
        if (errno == EEXIST)
          return PlaceResult::kNameTaken;
        Discard();
        return PlaceResult::kFailed;
      }
      ForgetTemporaryName();
    }
    return SyncFolder(folder_) ? PlaceResult::kPlaced : PlaceResult::kFailed;
  }

 private:
  // Gives the file its permissions (those of `replaced`, or a new file's),
  // puts it on disk and closes it; later calls only tell whether that went
  // well.
  bool Complete(const struct stat* replaced) {
    if (failed_ || !temp_path_)
      return false;
    if (fd_ < 0)
      return true;
    bool ok = TakePermissions(fd_, replaced) && ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    failed_ = !ok;
    return ok;
  }

  // The temporary name is gone: it has become the declaration's, or the
  // file is removed.
  void ForgetTemporaryName() {
    UnregisterTemporary(temp_path_.get());
    temp_path_.reset();
  }

  // Closes and removes the temporary file, if any.
  void Discard() {
    failed_ = true;
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (temp_path_) {
      EndingSignalsHeld held;
      ::unlink(temp_path_.get());
      ForgetTemporaryName();
    }
  }

  int fd_;
  std::string folder_;
  // Null once the file has its final name or is removed; read by the signal
  // handler, so it never moves.
  std::unique_ptr<char[]> temp_path_;
  static constexpr uint64_t kStartWriteback = uint64_t{4} << 20;
  uint64_t written_ = 0;  // bytes written so far
  uint64_t started_ = 0;  // bytes whose writing to disk has been started
  bool failed_ = false;
};

}  // namespace

void RealPlatform::ShowMessage(std::string_view title, std::string_view text,
                               BoxIcon) {
  // Without a desktop the box is its title and text on standard error.
  std::string message = Cp1251ToUtf8(title);
  message += '\n';
  std::string body = Cp1251ToUtf8(text);
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r') {
      if (i + 1 < body.size() && body[i + 1] == '\n')
        continue;
      message += '\n';
    } else {
      message += body[i];
    }
  }
  if (message.back() != '\n')
    message += '\n';
  WriteError(message);
}

void RealPlatform::WriteError(std::string_view bytes) {
  WriteAll(STDERR_FILENO, bytes);
}

LocalTime RealPlatform::Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

std::string WineDriveC() {
  const char* prefix = ::getenv("WINEPREFIX");
  if (prefix && *prefix)
    return std::string(prefix) + "/drive_c";
  const char* home = ::getenv("HOME");
  return std::string(home ? home : "") + "/.wine/drive_c";
}

std::string MapDrivePath(const std::string& drive_c,
                         std::string_view windows_path) {
  std::string path = drive_c;
  if (windows_path.size() >= 2 && windows_path[1] == ':')
    windows_path.remove_prefix(2);
  while (!windows_path.empty()) {
    size_t end = windows_path.find_first_of("\\/");
    std::string_view part = windows_path.substr(0, end);
    windows_path.remove_prefix(
        end == std::string_view::npos ? windows_path.size() : end + 1);
    if (part.empty())
      continue;
    std::string candidate = path + "/" + std::string(part);
    if (!Exists(candidate)) {
      if (DIR* dir = ::opendir(path.c_str())) {
        while (struct dirent* entry = ::readdir(dir)) {
          if (EqualsIgnoringAsciiCase(entry->d_name, part)) {
            candidate = path + "/" + entry->d_name;
            break;
          }
        }
        ::closedir(dir);
      }
    }
    path = std::move(candidate);
  }
  return path;
}

std::string RealPlatform::MapFixedPath(std::string_view windows_path) {
  return MapDrivePath(WineDriveC(), windows_path);
}

std::string RealPlatform::FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

bool RealPlatform::FollowLinks(const std::string& path, std::string* target) {
  std::string at = path;
  for (int i = 0; i <= kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // Not a link: the file itself, or where a new one will be.
      *target = std::move(at);
      return true;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1,
                     '\0');
    ssize_t n;
    while ((n = ::readlink(at.c_str(), &link[0], link.size())) >= 0 &&
           static_cast<size_t>(n) == link.size())
      link.resize(link.size() * 2);
    if (n <= 0)
      return false;
    link.resize(static_cast<size_t>(n));
    // A relative link is read from the folder that holds it.
    at = link[0] == '/' ? link : FolderOf(at) + "/" + link;
  }
  return false;
}

bool RealPlatform::SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RealPlatform::FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

ReadStatus RealPlatform::ReadFile(const std::string& path, bool,
                                  std::string* contents) {
  // Without blocking, so that a pipe or a device named by mistake is refused
  // instead of waited on; only plain files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT ? ReadStatus::kNotFound : ReadStatus::kCannotOpen;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size >= kMaxReadSize) {
    ::close(fd);
    return ReadStatus::kCannotOpen;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  AdviseHugePages(bytes.data(), bytes.capacity());
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t filled = 0;
  bool ok = true;
  while (filled < bytes.size()) {
    ssize_t n = ::read(fd, &bytes[filled], bytes.size() - filled);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    filled += static_cast<size_t>(n);
  }
  bytes.resize(filled);
  // The file may have grown since it was measured: take the rest too.
  char tail[65536];
  while (ok && filled == static_cast<size_t>(st.st_size)) {
    ssize_t n = ::read(fd, tail, sizeof tail);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(tail, static_cast<size_t>(n));
    if (static_cast<int64_t>(bytes.size()) >= kMaxReadSize)
      ok = false;
  }
  ::close(fd);
  if (!ok)
    return ReadStatus::kCannotOpen;
  *contents = std::move(bytes);
  return ReadStatus::kOk;
}

std::unique_ptr<OutputFile> RealPlatform::CreateOutput(
    const std::string& folder) {
  std::string base = folder.empty() ? std::string(".") : folder;
  const std::string pattern = base + "/.dekluno-XXXXXX";
  auto temp_path = std::make_unique<char[]>(pattern.size() + 1);
  std::memcpy(temp_path.get(), pattern.c_str(), pattern.size() + 1);
  InstallCleanupHandlers();
  EndingSignalsHeld held;
  int fd = ::mkostemp(temp_path.get(), O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  RegisterTemporary(temp_path.get());
  return std::make_unique<PosixOutputFile>(fd, std::move(base),
                                           std::move(temp_path));
}
