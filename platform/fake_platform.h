// A platform in memory for the tests: files, folders and links in maps,
// boxes and the standard error stream recorded, the clock set by the test,
// and each way the real system fails that a test needs, set in a field below.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

class FakePlatform : public Platform {
 public:
  struct Box {
    std::string title;  // UTF-8
    std::string text;   // UTF-8
    BoxIcon icon;
    /// Output files still open when the box was shown.
    int open_outputs = 0;
  };

  FakePlatform();

  /// Adds or replaces the file at `path`: a new file, with a new identity.
  /// (Assigning to `files` changes a file's bytes in place, keeping it.)
  void AddFile(const std::string& path, std::string contents) {
    files[path] = std::move(contents);
    file_ids.erase(path);
  }
  /// The identity of the file at `path`, given when first asked for.
  FileId IdOf(const std::string& path) {
    auto [it, added] = file_ids.try_emplace(path, next_file_id);
    if (added)
      ++next_file_id;
    return {1, it->second};
  }

  void ShowMessage(std::string_view title, std::string_view text,
                   BoxIcon icon) override;
  /// Recorded in `error_output`, unless `error_stream_broken`.
  void WriteError(std::string_view bytes) override {
    if (!error_stream_broken)
      error_output.append(bytes);
  }
  /// The next of `clock`'s readings; the last one repeats. False while
  /// `clock_fails`.
  bool Now(LocalTime* now) override;
  /// Fixed paths stay as written.
  std::string MapFixedPath(std::string_view windows_path) override {
    return std::string(windows_path);
  }
  /// Recorded in `told_saved`.
  void TellSaved(const std::string& path) override {
    told_saved.push_back(path);
  }
  /// `drive_c_note`.
  std::string DriveCNote() override { return drive_c_note; }
  /// `left_files`; the boxes shown before each call are recorded in
  /// `boxes_before_left_tries`.
  std::vector<std::string> RemoveLeftFiles() override {
    boxes_before_left_tries.push_back(static_cast<int>(boxes.size()));
    return left_files;
  }
  /// The text before the last "\" or "/"; "" when there is none.
  std::string FolderOf(const std::string& path) override;
  /// `folder` "\" `name`; `name` alone in the folder "".
  std::string PathInFolder(const std::string& folder,
                           const std::string& name) override;
  /// A path without a drive or a leading "\" lies in `current_folder`.
  std::string FullPath(const std::string& path) override;
  /// Follows `links`, refusing those in `planted_links`; kLinkLoop after
  /// kMaxLinks of them; kNotAFile where they lead to one of `folders`.
  bool FollowLinks(const std::string& path, std::string* target,
                   SaveError* error) override;
  /// Files are the same when their paths lead, through `links`, to one file
  /// or one of `folders`.
  bool SameFile(const std::string& a, const std::string& b) override;
  bool FileExists(const std::string& path) override;
  ReadStatus ReadFile(const std::string& path, bool exclusive,
                      ByteBlock* contents) override;
  /// Calls `before_replace` first, while an output file is open.
  bool LookAt(const std::string& path, NameState* state,
              SaveError* error) override;
  /// A file, a folder or a link has the name in any letter case.
  bool NameTakenInAnyCase(const std::string& path) override;
  /// Recorded in `head_reads`.
  ReadStatus ReadHead(const std::string& path, size_t size, std::string* head,
                      uint64_t* file_size, FileId* id) override;
  /// kNoFolder unless `folder` is one of `folders`; kNoPermission for one of
  /// `closed_folders`. Recorded in `outputs_replacing`.
  std::unique_ptr<OutputFile> CreateOutput(const std::string& folder,
                                           bool replacing,
                                           SaveError* error) override;
  /// The files, by path.
  std::map<std::string, std::string> files;
  /// The file numbers given out by IdOf, by path, and the next one.
  std::map<std::string, uint64_t> file_ids;
  uint64_t next_file_id = 1;
  /// Permission bits of files; a file without an entry has kNewFileMode.
  std::map<std::string, unsigned> modes;
  /// The bits a new file gets (0666 less a umask of 022).
  static constexpr unsigned kNewFileMode = 0644;
  /// Whether a replaced file's owner and group can be handed on to the file
  /// that replaces it (the process may set them).
  bool owner_kept = true;
  bool group_kept = true;
  /// The run is root's: owner and group are always handed on, and a
  /// read-only file is still refused.
  bool root = false;
  /// Access lists of files, handed on to a file that replaces them.
  std::map<std::string, std::string> acls;
  /// What a new file gets in a folder with a default access list: the mode
  /// bits and the access list the system derives from it.
  struct NewFilePermissions {
    unsigned mode;
    std::string acl;
  };
  /// Folders with a default access list; a new file in any other gets
  /// kNewFileMode and no list.
  std::map<std::string, NewFilePermissions> default_acls;
  /// Files whose access list cannot be handed on.
  std::set<std::string> acl_not_kept;
  /// Read-only files: nobody may replace them, `root` included.
  std::set<std::string> read_only;
  /// Files another program holds open, so that they cannot be replaced.
  std::set<std::string> in_use;
  /// Files on which another file or file system is mounted.
  std::set<std::string> mount_points;
  /// Called at every LookAt while an output file is open, after the run has
  /// judged the path and before the save judges it again: a test changes
  /// the file there meanwhile.
  std::function<void()> before_replace;
  /// Symbolic links: the path of a link and the path it points to.
  std::map<std::string, std::string> links;
  /// Links another user left in a folder everybody may write, which the
  /// system would not follow for this user.
  std::set<std::string> planted_links;
  /// Links followed before FollowLinks gives up, as a loop.
  static constexpr int kMaxLinks = 40;
  /// Folders that exist; output can be created only there.
  std::set<std::string> folders = {"", "C:\\opz\\xml"};
  /// Folders the user may not create files in.
  std::set<std::string> closed_folders;
  /// What DriveCNote says: where C: was looked for (on the system's own
  /// drive, nothing).
  std::string drive_c_note;
  /// Files of the program's own that another program holds past every
  /// wait, so that they stay: what RemoveLeftFiles gives.
  std::vector<std::string> left_files;
  /// How many boxes had been shown at each call of RemoveLeftFiles.
  std::vector<int> boxes_before_left_tries;
  /// The paths TellSaved was given, in order.
  std::vector<std::string> told_saved;
  /// What FullPath puts before a relative path.
  std::string current_folder = "C:\\work";
  /// Files that exist but cannot be opened, not even to read their first
  /// bytes, and why: another program holds them (kInUse), the user may not
  /// read them (kNoPermission), or any other failure (kCannotOpen).
  std::map<std::string, ReadStatus> locked;
  /// Output bytes that may still be written before writes fail (disk full);
  /// negative for no limit.
  long long space_left = -1;
  /// Reading the whole file at this path runs out of memory (throws
  /// std::bad_alloc).
  std::string memory_runs_out_reading;
  /// Output bytes that may still be written before memory runs out: the
  /// write that would pass them throws std::bad_alloc, standing for memory
  /// that runs out while the declaration is made; negative for no limit.
  long long memory_left_writing = -1;
  /// Writes to the standard error stream go nowhere.
  bool error_stream_broken = false;
  std::vector<Box> boxes;
  std::string error_output;
  std::vector<LocalTime> clock = {LocalTime{2024, 3, 5, 9, 5, 2, 0}};
  int clock_reads = 0;
  /// The clock's time cannot be made a local date.
  bool clock_fails = false;
  /// Paths read, in order, and whether they were opened exclusively.
  std::vector<std::pair<std::string, bool>> reads;
  /// Paths whose first bytes were read, in order.
  std::vector<std::string> head_reads;
  /// Output files created and not yet committed or removed.
  int open_outputs = 0;
  /// Whether each output file created was to replace an existing file.
  std::vector<bool> outputs_replacing;

 private:
  /// Sets `end` to where `links` lead from `path`, as FollowLinks does, a
  /// folder too.
  bool EndOfLinks(const std::string& path, std::string* end,
                  SaveError* error) const;
  /// The file at `path` as a read finds it: kOk with `contents` pointing at
  /// its bytes, or why it cannot be read.
  ReadStatus Open(const std::string& path, const std::string** contents) const;
};
