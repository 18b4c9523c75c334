// The least a conversion can cost on this machine, in one process: reads the
// report whole, writes a declaration's number of bytes into a temporary file
// in the output's folder and gives it the output's name; with --durable it
// also puts the file on disk first and then its new name (fsync, rename,
// fsync of the folder), as a save that survives a power loss must.
//
//   io_floor [--durable] report.dbf out.xml bytes

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/memory.h"

namespace {

// Bytes handed to each write: the size the converter writes in.
constexpr size_t kWriteSize = 256 << 10;

bool Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "io_floor: cannot %s %s: %s\n", what, path.c_str(),
               std::strerror(errno));
  return false;
}

// Reads the file at `path` whole into fresh memory, as the converter does.
bool ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0)
    return Fail("read", path);
  const size_t size = static_cast<size_t>(st.st_size);
  std::unique_ptr<char[]> bytes(new char[size]);
  // As the converter's reader does: on some virtual machines a fault on a
  // small page costs more than copying its bytes, and a floor must not pay
  // what the converter does not.
  AdviseLargePages(bytes.get(), size);
  for (size_t filled = 0; filled < size;) {
    const ssize_t n = ::read(fd, bytes.get() + filled, size - filled);
    if (n <= 0)
      return Fail("read", path);
    filled += static_cast<size_t>(n);
  }
  return ::close(fd) == 0;
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 && ::fsync(fd) == 0 && ::close(fd) == 0;
}

// Writes `size` bytes to a temporary file beside `path` and renames it there.
bool WriteAndPlace(const std::string& path, uint64_t size, bool durable) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  std::string temp = folder + "/.io_floor-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return Fail("create a file in", folder);
  std::unique_ptr<char[]> chunk(new char[kWriteSize]);
  std::memset(chunk.get(), 'x', kWriteSize);
  for (uint64_t left = size; left > 0;) {
    const size_t want = left < kWriteSize ? left : kWriteSize;
    const ssize_t n = ::write(fd, chunk.get(), want);
    if (n <= 0)
      return Fail("write", temp);
    left -= static_cast<uint64_t>(n);
  }
  if ((durable && ::fsync(fd) != 0) || ::close(fd) != 0)
    return Fail("sync", temp);
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return Fail("rename", temp);
  return !durable || SyncFolder(folder) || Fail("sync", folder);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool durable = argc > 1 && std::strcmp(argv[1], "--durable") == 0;
  if (durable)
    ++first;
  if (argc - first != 3) {
    std::fprintf(stderr, "usage: io_floor [--durable] report out bytes\n");
    return 2;
  }
  const uint64_t size = std::strtoull(argv[first + 2], nullptr, 10);
  return ReadWhole(argv[first]) && WriteAndPlace(argv[first + 1], size, durable)
             ? 0
             : 1;
}
