#include "platform/real_platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/cp1251.h"

namespace {

// Files this large are not reports or settings; they are refused whole.
constexpr int64_t kMaxReadSize = int64_t{1} << 31;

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
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The temporary file of an atomic save, beside its final path.
class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string temp_path)
      : fd_(fd), temp_path_(std::move(temp_path)) {}

  ~PosixOutputFile() override {
    if (fd_ >= 0)
      ::close(fd_);
    if (!committed_)
      ::unlink(temp_path_.c_str());
  }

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
    // the rest is being made, so that the sync at Commit has little left to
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

  bool Commit(const std::string& path) override {
    if (failed_ || fd_ < 0)
      return false;
    // A declaration gets the permissions of any file the user creates.
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd_, 0666 & ~mask) == 0 && ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (!ok || ::rename(temp_path_.c_str(), path.c_str()) != 0)
      return false;
    committed_ = true;
    return true;
  }

 private:
  int fd_;
  std::string temp_path_;
  static constexpr uint64_t kStartWriteback = uint64_t{4} << 20;
  uint64_t written_ = 0;  // bytes written so far
  uint64_t started_ = 0;  // bytes whose writing to disk has been started
  bool failed_ = false;
  bool committed_ = false;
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

std::string MapDrivePath(const std::string& drive_c, std::string_view windows_path) {
  std::string path = drive_c;
  if (windows_path.size() >= 2 && windows_path[1] == ':')
    windows_path.remove_prefix(2);
  while (!windows_path.empty()) {
    size_t end = windows_path.find_first_of("\\/");
    std::string_view part = windows_path.substr(0, end);
    windows_path.remove_prefix(end == std::string_view::npos ? windows_path.size()
                                                              : end + 1);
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
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= kMaxReadSize) {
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

std::unique_ptr<OutputFile> RealPlatform::CreateOutput(const std::string& folder) {
  std::string temp = (folder.empty() ? std::string(".") : folder) + "/.dekluno-XXXXXX";
  int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  return std::make_unique<PosixOutputFile>(fd, std::move(temp));
}
