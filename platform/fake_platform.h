// A platform in memory for the tests: files in a map, boxes and the standard
// error stream recorded, the clock set by the test; it can stand for a file
// the user may not write, a file's permissions, symbolic links, names already
// taken, a folder that cannot be synced and a broken error stream.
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
  /// Recorded in `error_output`, unless `error_stream_broken`.
  void WriteError(std::string_view bytes) override {
    if (!error_stream_broken)
      error_output.append(bytes);
  }
  /// The next of `clock`'s readings; the last one repeats.
  LocalTime Now() override;
  /// Fixed paths stay as written.
  std::string MapFixedPath(std::string_view windows_path) override {
    return std::string(windows_path);
  }
  /// The text before the last "\" or "/"; "" when there is none.
  std::string FolderOf(const std::string& path) override;
  /// Follows `links`; false after kMaxLinks of them.
  bool FollowLinks(const std::string& path, std::string* target) override;
  /// Files are the same when their paths lead, through `links`, to one file.
  bool SameFile(const std::string& a, const std::string& b) override;
  bool FileExists(const std::string& path) override;
  ReadStatus ReadFile(const std::string& path, bool exclusive,
                      std::string* contents) override;
  /// Null unless `folder` is one of `folders`.
  std::unique_ptr<OutputFile> CreateOutput(const std::string& folder) override;

  /// The files, by path.
  std::map<std::string, std::string> files;
  /// Permission bits of files; a file without an entry has kNewFileMode.
  std::map<std::string, int> modes;
  /// The bits a new file gets (0666 less a umask of 022).
  static constexpr int kNewFileMode = 0644;
  /// Files the user may read but not write.
  std::set<std::string> read_only;
  /// Symbolic links: the path of a link and the path it points to.
  std::map<std::string, std::string> links;
  /// Links followed before FollowLinks gives up, as a loop.
  static constexpr int kMaxLinks = 40;
  /// Folders that exist; output can be created only there.
  std::set<std::string> folders = {"", "C:\\opz\\xml"};
  /// Files that exist but cannot be opened.
  std::set<std::string> locked;
  /// Output bytes that may still be written before writes fail (disk full);
  /// negative for no limit.
  long long space_left = -1;
  /// Syncing a folder after a rename fails (the rename itself is done).
  bool folder_sync_fails = false;
  /// Writes to the standard error stream go nowhere.
  bool error_stream_broken = false;
  std::vector<Box> boxes;
  std::string error_output;
  std::vector<LocalTime> clock = {LocalTime{2024, 3, 5, 9, 5, 2, 0}};
  int clock_reads = 0;
  /// Paths read, in order, and whether they were opened exclusively.
  std::vector<std::pair<std::string, bool>> reads;
  /// Output files created and not yet committed or removed.
  int open_outputs = 0;
};
