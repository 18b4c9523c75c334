#include "platform/real_platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/code_meaning.h"
#include "platform/desktop_dialog.h"
#include "platform/permissions.h"
#include "platform/whole_file.h"
#include "text/cp1251.h"
#include "text/name_case.h"
#include "text/text.h"

namespace {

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

// What an errno means to a save (any other is told in the system's words)
// and to a read (any other is kCannotOpen).
constexpr CodeMeaning<int> kErrnoMeanings[] = {
    {ENOENT, SaveProblem::kNoFolder, ReadStatus::kNotFound},
    {ENOTDIR, SaveProblem::kNoFolder, ReadStatus::kNotFound},
    {EACCES, SaveProblem::kNoPermission, ReadStatus::kNoPermission},
    {EPERM, SaveProblem::kNoPermission, ReadStatus::kNoPermission},
    {ENOSPC, SaveProblem::kDiskFull, ReadStatus::kCannotOpen},
    {EDQUOT, SaveProblem::kDiskFull, ReadStatus::kCannotOpen},
    {EBUSY, SaveProblem::kInUse, ReadStatus::kCannotOpen},
    {ETXTBSY, SaveProblem::kInUse, ReadStatus::kCannotOpen},
    {EISDIR, SaveProblem::kNotAFile, ReadStatus::kCannotOpen},
    {ELOOP, SaveProblem::kLinkLoop, ReadStatus::kCannotOpen},
    {ENOMEM, SaveProblem::kOutOfMemory, ReadStatus::kCannotOpen},
};

SaveError ErrorFromErrno(int error_number) {
  SaveError error = SaveErrorOf(MeaningOf(kErrnoMeanings, error_number).save);
  if (error.problem == SaveProblem::kSystem)
    error.system_message = std::strerror(error_number);
  return error;
}

// Sets `*error` from `error_number` and returns false, for a failed step.
bool Fail(int error_number, SaveError* error) {
  *error = ErrorFromErrno(error_number);
  return false;
}

// Temporary files to remove when a signal ends the process, so that an
// interrupted run leaves nothing behind. The slots are read in a signal
// handler, hence plain atomic pointers; a file that finds no free slot is
// only not removed on a signal.
constexpr int kCleanupSlots = 8;
std::atomic<const char*> g_temporaries[kCleanupSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

// The signals that end a run from outside: every signal whose default
// action ends the process (Ctrl+C, Ctrl+\, kill, a closed terminal, a
// timer, a CPU limit, the user's and the real-time signals), but for
// SIGKILL, which nothing can catch, and the faults of the program itself
// (SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS), after which
// nothing it holds can be trusted.
sigset_t EndingSignalSet() {
  static const int kFromOutside[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,
                                     SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                     SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                     SIGPROF,   SIGIO,   SIGPWR};
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kFromOutside)
    sigaddset(&set, signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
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
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&action.sa_mask, signal_number) != 1)
      continue;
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
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndingSignalsHeld() {
    if (!until_exit_)
      ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  /// Keeps the signals held once this object is gone, until the process
  /// exits: a signal that comes then stays pending and goes with it.
  void UntilExit() { until_exit_ = true; }

 private:
  sigset_t previous_;
  bool until_exit_ = false;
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

// The extended attribute that holds a file's access list beyond its mode
// bits (a POSIX ACL).
constexpr char kAccessAclAttribute[] = "system.posix_acl_access";

// Reads the access list of the file at `path` into `acl`; empty when it has
// none beyond its mode bits, or its file system keeps none. False with errno
// when it cannot be read.
bool ReadAccessAcl(const char* path, std::string* acl) {
  acl->clear();
  for (;;) {
    ssize_t size = ::getxattr(path, kAccessAclAttribute, nullptr, 0);
    if (size < 0)
      return errno == ENODATA || errno == ENOTSUP;
    acl->resize(static_cast<size_t>(size));
    size = ::getxattr(path, kAccessAclAttribute, acl->data(), acl->size());
    if (size >= 0) {
      acl->resize(static_cast<size_t>(size));
      return true;
    }
    if (errno != ERANGE)  // grown meanwhile: ask again
      return false;
  }
}

// Gives the new file `fd` the permissions of the file `replaced` (at
// `path`): its owner and group where the process may set them, then its
// mode bits, less what would let anyone in whom the old file kept out (see
// KeptMode), then its access list. A file with an access list whose owner
// or group cannot be handed on is refused, since its entries name them.
// Without a file to replace, a file made `private_file` (for one that has
// gone meanwhile) gets the mode bits the umask leaves; any other already
// has what the kernel gives a new file there, which stays as it is.
bool TakePermissions(int fd, const char* path, const struct stat* replaced,
                     bool private_file, SaveError* error) {
  if (!replaced) {
    if (!private_file)
      return true;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0 || Fail(errno, error);
  }
  std::string acl;
  if (!ReadAccessAcl(path, &acl)) {
    error->problem = SaveProblem::kAclNotKept;
    return false;
  }
  if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid) != 0) {
    // What was kept is read back below.
  }
  struct stat now;
  if (::fstat(fd, &now) != 0)
    return Fail(errno, error);
  const bool owner_kept = now.st_uid == replaced->st_uid;
  const bool group_kept = now.st_gid == replaced->st_gid;
  // After the chown, which clears set-ID bits.
  if (::fchmod(
          fd, KeptMode(replaced->st_mode & 07777, owner_kept, group_kept)) != 0)
    return Fail(errno, error);
  if (acl.empty()) {
    // The folder's default list may have given the new file one of its own.
    if (::fremovexattr(fd, kAccessAclAttribute) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
      error->problem = SaveProblem::kAclNotKept;
      return false;
    }
    return true;
  }
  if (!owner_kept || !group_kept ||
      ::fsetxattr(fd, kAccessAclAttribute, acl.data(), acl.size(), 0) != 0) {
    error->problem = SaveProblem::kAclNotKept;
    return false;
  }
  return true;
}

// True when the kernel, guarding symbolic links, would follow the link
// `link` (with `link_stat`) for this user: in a folder that is sticky and
// that everybody may write, such as /tmp, only a link of the user's own or
// of the folder's owner is followed, so that nobody can plant a link there
// that makes the user's program write where it should not.
bool KernelWouldFollow(const std::string& folder,
                       const struct stat& link_stat) {
  struct stat folder_stat;
  if (::stat(folder.c_str(), &folder_stat) != 0)
    return false;
  const bool shared =
      (folder_stat.st_mode & S_ISVTX) && (folder_stat.st_mode & S_IWOTH);
  return !shared || link_stat.st_uid == ::geteuid() ||
         link_stat.st_uid == folder_stat.st_uid;
}

// The name of the first entry of `folder` that is `name` in any letter
// case, as Windows matches names; empty where there is none, or the folder
// cannot be read.
std::string EntryIgnoringCase(const std::string& folder,
                              std::string_view name) {
  std::string found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      if (NamesEqualIgnoringCase(entry->d_name, name)) {
        found = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
  }
  return found;
}

// Reads file `fd` from its start on, each read going on where the last
// ended.
FileReader ReaderOf(int fd) {
  return [fd, offset = off_t{0}](char* data, size_t size) mutable -> int64_t {
    ssize_t n;
    while ((n = ::pread(fd, data, size, offset)) < 0 && errno == EINTR) {
    }
    offset += n > 0 ? n : 0;
    return n;
  };
}

// True when something is mounted on `path`, in `folder` (a bind mount of a
// file, say), which no rename can replace.
bool IsMountPoint(const std::string& path, const std::string& folder) {
  struct statx stx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS,
              &stx) != 0)
    return false;
  if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
    return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  // An older kernel: a file system other than its folder's.
  struct stat folder_stat;
  return ::stat(folder.c_str(), &folder_stat) == 0 &&
         makedev(stx.stx_dev_major, stx.stx_dev_minor) != folder_stat.st_dev;
}

// Makes a new file at `path`, whose last six characters ("XXXXXX") become
// letters nobody can foresee, with `mode` for the kernel to narrow: the
// descriptor, or -1 with errno.
int CreateTemporary(char* path, mode_t mode) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  char* letters = path + std::strlen(path) - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != sizeof random)
      return -1;
    for (size_t i = 0; i < sizeof random; ++i)
      letters[i] = kLetters[random[i] % (sizeof kLetters - 1)];
    const int fd =
        ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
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

// How the name a file takes in `folder` is put on disk after the rename:
// by syncing the folder where the user may open it, else by syncing the
// whole file system through the file itself (a folder the user may write
// but not read). Decided before the rename, so that nothing after it can
// fail.
class FolderSync {
 public:
  explicit FolderSync(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderSync() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FolderSync(const FolderSync&) = delete;
  FolderSync& operator=(const FolderSync&) = delete;

  /// Puts the new name on disk, through `file_fd`, open on the renamed file,
  /// where the folder could not be opened. The file is in place whatever
  /// this achieves, so no failure is reported.
  void AfterRename(int file_fd) {
    if (fd_ >= 0)
      ::fsync(fd_);
    else
      ::syncfs(file_fd);
  }

 private:
  int fd_;
};

// The temporary file of an atomic save, in the folder where the declaration
// goes.
class PosixOutputFile : public OutputFile {
 public:
  /// Takes over `fd`, open on `temp_path` in `folder`, registered for
  /// removal on a signal; `private_file` when it was made for the user
  /// alone.
  PosixOutputFile(int fd, std::string folder, std::unique_ptr<char[]> temp_path,
                  bool private_file)
      : fd_(fd),
        folder_(std::move(folder)),
        temp_path_(std::move(temp_path)),
        private_(private_file) {}

  ~PosixOutputFile() override { Discard(); }

  bool Write(std::string_view bytes) override {
    if (failed_ || fd_ < 0)
      return false;
    if (!WriteAll(fd_, bytes) || !StartWriteBack(bytes.size())) {
      error_ = ErrorFromErrno(errno);
      failed_ = true;
      return false;
    }
    return true;
  }

  PlaceResult PlaceIfFree(const std::string& path, SaveError* error) override {
    if (!Complete(nullptr, nullptr)) {
      Abandon(error_, error);
      return PlaceResult::kFailed;
    }
    FolderSync sync(folder_);
    EndingSignalsHeld held;
    if (RenameUnlessTaken(temp_path_.get(), path.c_str()) != 0) {
      if (errno == EEXIST)
        return PlaceResult::kNameTaken;
      Abandon(ErrorFromErrno(errno), error);
      return PlaceResult::kFailed;
    }
    Placed(&held, &sync);
    return PlaceResult::kPlaced;
  }

  bool Replace(const std::string& path,
               const std::function<SaveError()>& recheck,
               SaveError* error) override {
    struct stat replaced;
    const bool exists = ::stat(path.c_str(), &replaced) == 0;
    if (!exists && errno != ENOENT)
      return Abandon(ErrorFromErrno(errno), error);
    if (exists) {
      // Only a plain file is replaced: the rename would put a file in the
      // place of a device or a pipe.
      if (!S_ISREG(replaced.st_mode))
        return Abandon(SaveErrorOf(SaveProblem::kNotAFile), error);
      // A file without a write bit is read-only for everyone, root
      // included; one with them is replaced only by a user who may write
      // it. The rename alone asks only the folder.
      if ((replaced.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return Abandon(SaveErrorOf(SaveProblem::kReadOnly), error);
      if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return Abandon(ErrorFromErrno(errno), error);
    }
    if (!Complete(path.c_str(), exists ? &replaced : nullptr))
      return Abandon(error_, error);
    FolderSync sync(folder_);
    EndingSignalsHeld held;
    const SaveError changed = recheck();
    if (changed.problem != SaveProblem::kNone)
      return Abandon(changed, error);
    if (::rename(temp_path_.get(), path.c_str()) != 0)
      return Abandon(errno == EBUSY && IsMountPoint(path, folder_)
                         ? SaveErrorOf(SaveProblem::kMountPoint)
                         : ErrorFromErrno(errno),
                     error);
    Placed(&held, &sync);
    return true;
  }

 private:
  // Gives the file its permissions (those of `replaced`, the file at
  // `path`, or a new file's) and puts its bytes on disk; the file stays
  // open, for a sync through it after the rename. Later calls only tell
  // whether that went well. False with `error_` set on failure.
  bool Complete(const char* path, const struct stat* replaced) {
    if (failed_ || !temp_path_)
      return false;
    if (completed_)
      return true;
    if (!TakePermissions(fd_, path, replaced, private_, &error_)) {
      failed_ = true;
      return false;
    }
    if (::fsync(fd_) != 0) {
      error_ = ErrorFromErrno(errno);
      failed_ = true;
      return false;
    }
    completed_ = true;
    return true;
  }

  // Starts the disk's writing of the bytes written so far, kWriteBackStep at
  // a time, without waiting for it, so that the sync that completes the file
  // has only the tail left; false with errno set where the system refuses.
  bool StartWriteBack(size_t size) {
    written_ += size;
    if (written_ - written_back_ < kWriteBackStep)
      return true;
    if (::sync_file_range(fd_, static_cast<off_t>(written_back_),
                          static_cast<off_t>(written_ - written_back_),
                          SYNC_FILE_RANGE_WRITE) != 0)
      return false;
    written_back_ = written_;
    return true;
  }

  // Removes the temporary file and reports `why` in `error`; false.
  bool Abandon(const SaveError& why, SaveError* error) {
    *error = why;
    Discard();
    return false;
  }

  // The file has its name: a signal from now on ends nothing, and the name
  // goes to disk.
  void Placed(EndingSignalsHeld* held, FolderSync* sync) {
    ForgetTemporaryName();
    held->UntilExit();
    sync->AfterRename(fd_);
    Close();
  }

  // The temporary name is gone: it has become the declaration's, or the
  // file is removed.
  void ForgetTemporaryName() {
    UnregisterTemporary(temp_path_.get());
    temp_path_.reset();
  }

  void Close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  // Closes and removes the temporary file, if any.
  void Discard() {
    failed_ = true;
    Close();
    if (temp_path_) {
      EndingSignalsHeld held;
      ::unlink(temp_path_.get());
      ForgetTemporaryName();
    }
  }

  static constexpr uint64_t kWriteBackStep = uint64_t{4} << 20;

  int fd_;
  std::string folder_;
  // Null once the file has its final name or is removed; read by the signal
  // handler, so it never moves.
  std::unique_ptr<char[]> temp_path_;
  const bool private_;         // made for the user alone, to replace a file
  uint64_t written_ = 0;       // bytes written so far
  uint64_t written_back_ = 0;  // of them, those whose write-back was started
  bool failed_ = false;
  bool completed_ = false;  // permissions given and bytes on disk
  SaveError error_;         // why the file failed, once `failed_`
};

}  // namespace

void RealPlatform::ShowMessage(std::string_view title, std::string_view text,
                               BoxIcon icon) {
  // The box is its title and text on standard error, each line ending as
  // Linux's do, in valid UTF-8 even where a path named in it is not;
  // started from the desktop entry, it is also a dialog.
  const std::string valid = ValidUtf8(text);
  text = valid;
  std::string message(title);
  message += '\n';
  const size_t text_start = message.size();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n')
        continue;
      message += '\n';
    } else {
      message += text[i];
    }
  }
  if (message.back() != '\n')
    message += '\n';
  WriteError(message);
  ShowDesktopDialog(title, std::string_view(message).substr(text_start), icon);
}

void RealPlatform::WriteError(std::string_view bytes) {
  WriteAll(STDERR_FILENO, bytes);
}

bool RealPlatform::Now(LocalTime* now) {
  struct timespec ts;
  struct tm tm;
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 ||
      !::localtime_r(&ts.tv_sec, &tm))
    return false;
  LocalTime& t = *now;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return true;
}

namespace {

// The Wine prefix: $WINEPREFIX, by default $HOME/.wine.
std::string WinePrefix() {
  const char* prefix = ::getenv("WINEPREFIX");
  if (prefix && *prefix)
    return prefix;
  const char* home = ::getenv("HOME");
  return std::string(home ? home : "") + "/.wine";
}

// The real path of `path`, links and "." and ".." resolved; empty where it
// has none (nothing is there).
std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real)
    return "";
  std::string result(real);
  ::free(real);
  return result;
}

}  // namespace

std::string WineDriveC() { return WinePrefix() + "/drive_c"; }

std::string WinePrefixNote(const std::string& prefix, bool from_variable) {
  const char kPlaceholder[] = "/путь/к/префиксу";
  return "OPZ искали в префиксе Wine " + prefix +
         (from_variable ? " (из переменной WINEPREFIX).\r\n"
                        : " (переменная WINEPREFIX не задана).\r\n") +
         "Если OPZ установлена в другом префиксе, назовите его в переменной "
         "WINEPREFIX.\r\n"
         "В терминале: WINEPREFIX=" +
         kPlaceholder +
         " dekluno отчет.dbf\r\n"
         "Для запуска с рабочего стола: строка WINEPREFIX=" +
         kPlaceholder +
         " в файле ~/.config/environment.d/wine.conf (или export WINEPREFIX=" +
         kPlaceholder +
         " в ~/.profile); затем выйдите из сеанса и войдите снова.";
}

std::string WindowsPathInPrefix(const std::string& prefix,
                                const std::string& path) {
  const std::string file = RealPath(path);
  if (file.empty())
    return "";
  // Wine's drives are the links c:, d:, ... z: in the prefix's dosdevices;
  // C: is drive_c where that folder has none.
  std::vector<std::pair<char, std::string>> drives = {
      {'C', prefix + "/drive_c"}};
  if (DIR* dir = ::opendir((prefix + "/dosdevices").c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() == 2 && name[1] == ':' && name[0] >= 'a' &&
          name[0] <= 'z')
        drives.emplace_back(static_cast<char>(name[0] - 'a' + 'A'),
                            prefix + "/dosdevices/" + name);
    }
    ::closedir(dir);
  }
  // The drive whose folder lies deepest holds the file: C: rather than Z:,
  // the whole file system.
  std::string best;
  size_t best_root = 0;
  for (const auto& [letter, folder] : drives) {
    std::string root = RealPath(folder);
    if (root.empty())
      continue;
    if (root.back() != '/')
      root += '/';
    if (file.compare(0, root.size(), root) != 0 ||
        (!best.empty() && root.size() <= best_root))
      continue;
    best = std::string(1, letter) + ":\\" + file.substr(root.size());
    best_root = root.size();
  }
  std::replace(best.begin(), best.end(), '/', '\\');
  return best;
}

void RealPlatform::TellSaved(const std::string& path) {
  try {
    ShowSavedDialog(WindowsPathInPrefix(WinePrefix(), path), path);
  } catch (...) {
    // The declaration is saved; telling it cannot undo that.
  }
}

std::string RealPlatform::DriveCNote() {
  const char* prefix = ::getenv("WINEPREFIX");
  return WinePrefixNote(WinePrefix(), prefix && *prefix);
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
    struct stat st;
    if (::lstat(candidate.c_str(), &st) != 0) {
      const std::string entry = EntryIgnoringCase(path, part);
      if (!entry.empty())
        candidate = path + "/" + entry;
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

std::string RealPlatform::PathInFolder(const std::string& folder,
                                       const std::string& name) {
  if (folder.empty())
    return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string RealPlatform::FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/')
    return path;
  std::string folder(256, '\0');
  while (!::getcwd(folder.data(), folder.size())) {
    if (errno != ERANGE)
      return path;
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  std::string_view rest = path;
  while (rest.substr(0, 2) == "./")
    rest.remove_prefix(2);
  return PathInFolder(folder, std::string(rest));
}

bool RealPlatform::FollowLinks(const std::string& path, std::string* target,
                               SaveError* error) {
  std::string at = path;
  for (int i = 0; i <= kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
      // Nothing there: where a new file will be, unless the path cannot
      // lead anywhere (a file where a folder should be, a folder the user
      // may not look into).
      if (errno != ENOENT)
        return Fail(errno, error);
      *target = std::move(at);
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) {
        error->problem = SaveProblem::kNotAFile;
        return false;
      }
      *target = std::move(at);
      return true;
    }
    const std::string folder = FolderOf(at);
    if (!KernelWouldFollow(folder, st)) {
      error->problem = SaveProblem::kUnsafeLink;
      return false;
    }
    // A link to something that is no file: a pipe or a socket behind
    // /dev/stdout, say, whose link text ("pipe:[…]") names no path at all.
    struct stat end;
    if (::stat(at.c_str(), &end) == 0 && !S_ISREG(end.st_mode)) {
      error->problem = SaveProblem::kNotAFile;
      return false;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1,
                     '\0');
    ssize_t n;
    while ((n = ::readlink(at.c_str(), &link[0], link.size())) >= 0 &&
           static_cast<size_t>(n) == link.size())
      link.resize(link.size() * 2);
    if (n <= 0)
      return Fail(n < 0 ? errno : ENOENT, error);
    link.resize(static_cast<size_t>(n));
    // A relative link is read from the folder that holds it.
    at = link[0] == '/' ? link : folder + "/" + link;
  }
  error->problem = SaveProblem::kLinkLoop;
  return false;
}

bool RealPlatform::LookAt(const std::string& path, NameState* state,
                          SaveError* error) {
  *state = NameState();
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT || Fail(errno, error);
  if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
    state->kind = S_ISLNK(st.st_mode) ? NameState::kLink : NameState::kNotAFile;
    return true;
  }
  // Not followed, and a pipe swapped in meanwhile is not waited on.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    state->kind = errno == ENOENT  ? NameState::kNothing
                  : errno == ELOOP ? NameState::kLink
                                   : NameState::kUnreadable;
    return true;
  }
  const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool read =
      plain && ReadFirstBytes(ReaderOf(fd), kJudgedHeadSize, &state->head);
  ::close(fd);
  state->kind = read    ? NameState::kFile
                : plain ? NameState::kUnreadable
                        : NameState::kNotAFile;
  state->id = {static_cast<uint64_t>(st.st_dev),
               static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool RealPlatform::NameTakenInAnyCase(const std::string& path) {
  const size_t slash = path.rfind('/');
  return !EntryIgnoringCase(FolderOf(path), slash == std::string::npos
                                                ? path
                                                : path.substr(slash + 1))
              .empty();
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

namespace {

// Opens the plain file at `path` for reading, hands it and what it is to
// `read` and closes it: kOk, why it cannot be opened, or kCannotOpen where
// `read` fails. Without blocking, so that a pipe or a device named by
// mistake is refused instead of waited on.
ReadStatus ReadPlainFile(
    const std::string& path,
    const std::function<bool(int fd, const struct stat& st)>& read) {
  // What is no plain file is refused before it is opened: opening a pipe
  // would wake the program waiting to write it, only to break its pipe.
  struct stat st;
  const bool found = ::stat(path.c_str(), &st) == 0;
  if (found && !S_ISREG(st.st_mode))
    return ReadStatus::kNotAFile;
  const int fd =
      found ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
  if (fd < 0)
    return MeaningOf(kErrnoMeanings, errno).read;
  ReadStatus status = ReadStatus::kNotAFile;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    status = read(fd, st) ? ReadStatus::kOk : ReadStatus::kCannotOpen;
  ::close(fd);
  return status;
}

}  // namespace

ReadStatus RealPlatform::ReadFile(const std::string& path, bool,
                                  ByteBlock* contents) {
  return ReadPlainFile(path, [&](int fd, const struct stat& st) {
    return ReadWholeFile(st.st_size, ReaderOf(fd), contents);
  });
}

ReadStatus RealPlatform::ReadHead(const std::string& path, size_t size,
                                  std::string* head, uint64_t* file_size,
                                  FileId* id) {
  return ReadPlainFile(path, [&](int fd, const struct stat& st) {
    if (!ReadFirstBytes(ReaderOf(fd), size, head))
      return false;
    *file_size = static_cast<uint64_t>(st.st_size);
    if (id)
      *id = {static_cast<uint64_t>(st.st_dev),
             static_cast<uint64_t>(st.st_ino)};
    return true;
  });
}

std::unique_ptr<OutputFile> RealPlatform::CreateOutput(
    const std::string& folder, bool replacing, SaveError* error) {
  std::string base = folder.empty() ? std::string(".") : folder;
  const std::string pattern = base + "/.dekluno-XXXXXX";
  auto temp_path = std::make_unique<char[]>(pattern.size() + 1);
  std::memcpy(temp_path.get(), pattern.c_str(), pattern.size() + 1);
  InstallCleanupHandlers();
  EndingSignalsHeld held;
  // A file to replace another is the user's alone until it takes the old
  // file's permissions; a new one is made as any program makes a file, with
  // 0666 for the kernel to narrow by the umask or by the folder's default
  // access list, and is never changed after.
  int fd = CreateTemporary(temp_path.get(), replacing ? 0600 : 0666);
  if (fd < 0) {
    Fail(errno, error);
    return nullptr;
  }
  RegisterTemporary(temp_path.get());
  return std::make_unique<PosixOutputFile>(fd, std::move(base),
                                           std::move(temp_path), replacing);
}
