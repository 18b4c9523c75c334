// Writes a large 1DF report for the benchmarks (see big_report.h).
//
//   make_big_report [--rows N] [--seed S] out.dbf

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bench/big_report.h"

namespace {

// Takes decimal text only when strtoull consumes all of it: "12x" stops at the x and is refused,
// and so is an empty text.
bool ParseCount(const char* text, uint64_t* value) {
  char* end = nullptr;
  *value = std::strtoull(text, &end, 10);
  return *text != '\0' && *end == '\0';
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_big_report [--rows N] [--seed S] out.dbf\n");
  // Exit status 2 marks bad arguments; 1 marks an output that can't be written.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t rows = 99990;
  uint64_t seed = 1;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    // An option given last, without its value, fails this test and, as it begins with a dash, ends
    // in Usage.
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
      if (!ParseCount(argv[++i], &rows))
        return Usage();
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      if (!ParseCount(argv[++i], &seed))
        return Usage();
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  // The record count must fit the header's 32 bits.
  if (!path || rows > 2000000000)
    return Usage();

  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  // Static because the stream uses it until closed, possibly at exit, after main's locals are
  // gone.
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  WriteBigReport(rows, seed, [out](std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  });
  // The writes above go unchecked because the stream's error flag is sticky; fclose then reports a
  // failure to flush the last buffered bytes.
  if (std::ferror(out) || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}
