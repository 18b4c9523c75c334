// A platform in memory for the tests: files in a map, boxes and the standard
// error stream recorded, the clock set by the test.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

class FakePlatform : public Platform {
 public:
  struct Box {
    std::string title;  // cp1251
    std::string text;   // cp1251
    BoxIcon icon;
  };

  FakePlatform();

  /// Adds or replaces the file at `path`.
  void AddFile(const std::string& path, std::string contents) {
    files[path] = std::move(contents);
  }

  void ShowMessage(std::string_view title, std::string_view text,
                   BoxIcon icon) override;
  void WriteError(std::string_view bytes) override { error_output.append(bytes); }
  /// The next of `clock`'s readings; the last one repeats.
  LocalTime Now() override;
  /// Fixed paths stay as written.
  std::string MapFixedPath(std::string_view windows_path) override {
    return std::string(windows_path);
  }
  /// The text before the last "\" or "/"; "" when there is none.
  std::string FolderOf(const std::string& path) override;
  /// Files are the same when their paths are.
  bool SameFile(const std::string& a, const std::string& b) override {
    return a == b && files.count(a) > 0;
  }
  bool FileExists(const std::string& path) override;
  ReadStatus ReadFile(const std::string& path, bool exclusive,
                      std::string* contents) override;
  /// Null unless `folder` is one of `folders`.
  std::unique_ptr<OutputFile> CreateOutput(const std::string& folder) override;

  std::map<std::string, std::string> files;
  /// Folders that exist; output can be created only there.
  std::set<std::string> folders = {"", "C:\\opz\\xml"};
  /// Files that exist but cannot be opened.
  std::set<std::string> locked;
  /// Output bytes that may still be written before writes fail (disk full);
  /// negative for no limit.
  long long space_left = -1;
  std::vector<Box> boxes;
  std::string error_output;
  std::vector<LocalTime> clock = {LocalTime{2024, 3, 5, 9, 5, 2, 0}};
  int clock_reads = 0;
  /// Paths read, in order, and whether they were opened exclusively.
  std::vector<std::pair<std::string, bool>> reads;
  /// Output files created and not yet committed or removed.
  int open_outputs = 0;
};
