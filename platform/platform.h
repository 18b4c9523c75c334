// What the converter needs from the operating system, behind one interface:
// the real one for the program, a fake one for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/byte_block.h"
#include "text/text.h"

enum class BoxIcon { kInformation, kError };

/// How reading a file went, and where it failed, why.
enum class ReadStatus {
  kOk,
  kNotFound,      // nothing is at the path, or a folder on it is missing
  kInUse,         // another program has the file open and keeps this out
  kNoPermission,  // the user may not read the file
  kNotAFile,      // the path names a folder or a device
  kCannotOpen,    // anything else, a failed read among them
};

/// How putting a finished file under a new name went.
enum class PlaceResult { kPlaced, kNameTaken, kFailed };

/// Why a declaration could not be saved, in terms the user can act on.
enum class SaveProblem {
  kNone,
  kNoFolder,        // the folder it goes into does not exist
  kReadOnly,        // the file there is read-only
  kInUse,           // another program has the file open
  kDiskFull,        // no room left on the disk (or in the user's quota)
  kNoPermission,    // the user may not write there
  kIsReport,        // the path names the report being converted
  kIsOpzFile,       // the path names OPZ's settings or directory of inspections
  kIsDbfTable,      // the path names an existing DBF table
  kNotDeclaration,  // the path names a file neither empty nor a declaration
  kTargetChanged,   // the file at the path changed while the run worked
  kUnreadable,      // the file at the path cannot be read to be checked
  kNotAFile,        // the path names a folder, a device or a pipe
  kMountPoint,      // another file or file system is mounted on the path
  kEmptyPath,       // the path given is empty
  kUnsafeLink,      // a link another user left in a folder everybody may write
  kLinkLoop,        // the symbolic links go round in a loop
  kAclNotKept,      // the file's access list cannot be handed on
  kNoFreeName,      // every default name of a whole day is taken
  kBadClock,        // the clock's time cannot be made a local date
  kOutOfMemory,     // the run ran out of memory
  kTemporaryHeld,   // another program holds the program's own temporary file
  kStreamName,      // the path names a stream of a file (Windows: "a.xml:s")
  kSystem,          // anything else: the system's own message says what
};

/// Which file a path names: its volume (device) and its number there (inode,
/// file ID), so that a file judged once can be known again at the replace.
struct FileId {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

/// How many first bytes of an existing file at a named path are read to
/// judge whether a declaration may replace it: room for a byte-order mark,
/// an XML declaration and comments before the first element, and for a DBF
/// table's header.
inline constexpr size_t kJudgedHeadSize = 4096;

/// What a name holds, looked at without following a link there.
struct NameState {
  enum Kind {
    kNothing,     // nothing has the name
    kLink,        // a symbolic link (or another name for a file) has it
    kNotAFile,    // a folder, a device, a pipe or a socket has it
    kUnreadable,  // a file has it whose first bytes cannot be read
    kFile,        // a plain file has it: `id` and `head`
  };
  Kind kind = kNothing;
  FileId id;
  /// Its first kJudgedHeadSize bytes (all of a shorter file).
  std::string head;
};

/// A failed save: made where the failure happens, shown by the run.
struct SaveError {
  SaveProblem problem = SaveProblem::kNone;
  /// kSystem: the system's own words for the failure (UTF-8), where it has
  /// any, and its number for the failure.
  std::string system_message;
  uint32_t system_code = 0;
  /// Where neither the old file nor the new one could take the name: the
  /// path of the one kept under a name of its own, and whether it is the
  /// old file.
  std::string kept;
  bool kept_old = false;
};

/// A failed save for `problem`, told in the program's own words.
inline SaveError SaveErrorOf(SaveProblem problem) {
  SaveError error;
  error.problem = problem;
  return error;
}

/// A file written under a temporary name in a folder; it appears under its
/// final name only once it is complete and on disk. Destroying a file that
/// was never placed removes it. Once the file has its name, no failure is
/// reported and nothing from outside ends the process any more (see
/// CreateOutput).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Appends `bytes`; false once any write has failed (the reason is
  /// reported by the call that places the file).
  virtual bool Write(std::string_view bytes) = 0;
  /// Completes the file and gives it the name `path`, in the folder it was
  /// started in, unless something has that name already or takes it
  /// meanwhile: then kNameTaken, and the file waits for another name.
  /// kFailed, with `error` set, on any other failure.
  virtual PlaceResult PlaceIfFree(const std::string& path,
                                  SaveError* error) = 0;
  /// Completes the file and puts it in the place of the file at `path`, in
  /// the folder it was started in, handing on that file's permissions
  /// without ever granting anyone access the old file denied. Right before
  /// the replace (before each try, where the system makes more than one),
  /// `recheck` says whether the file there may still go: kNone, or why not.
  /// A file that is read-only (for everyone, root included), that the user
  /// may not write, that is in use or that has something mounted on it
  /// stays as it is. False, with `error` set, on any failure.
  virtual bool Replace(const std::string& path,
                       const std::function<SaveError()>& recheck,
                       SaveError* error) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// Shows a modal box with the UTF-8 `title` and `text` (a path in it may
  /// hold letters of any script) and an OK button; returns when it is closed.
  virtual void ShowMessage(std::string_view title, std::string_view text,
                           BoxIcon icon) = 0;
  /// Writes `bytes` as they are to the standard error stream; a stream that
  /// is closed or broken is no failure of the run, so nothing is reported.
  virtual void WriteError(std::string_view bytes) = 0;
  /// Sets `now` to the current local date and time, read anew at every call;
  /// false, with `now` untouched, when the system cannot make the clock's
  /// time a local date.
  virtual bool Now(LocalTime* now) = 0;
  /// The native path of a fixed Windows path such as "C:\OPZ\spr\spr_sti.xml".
  virtual std::string MapFixedPath(std::string_view windows_path) = 0;
  /// Where the drive C: of the fixed paths was looked for and how to name
  /// another place (UTF-8, lines ending in CR LF), for the box of an OPZ
  /// file that is missing; empty where C: is the system's own drive.
  virtual std::string DriveCNote() { return ""; }
  /// Tells the user, where nothing else would, that the declaration was
  /// saved at `path` (a full path): a dialog on a Linux desktop, and
  /// nothing on Windows, whose users find it in C:\opz\xml\. Never fails.
  virtual void TellSaved(const std::string& path) { (void)path; }
  /// Tries once more to remove the program's own files that a save meant to
  /// remove (the old declaration's backup, a temporary name) and that
  /// another program held past every wait; the full paths of those still
  /// there. None where nothing keeps a file from going.
  virtual std::vector<std::string> RemoveLeftFiles() { return {}; }
  /// The folder that holds `path` (a native path), for a file beside it.
  virtual std::string FolderOf(const std::string& path) = 0;
  /// The path of the file `name` in `folder`.
  virtual std::string PathInFolder(const std::string& folder,
                                   const std::string& name) = 0;
  /// `path` made absolute, as the user is shown it; as given where the
  /// system cannot say.
  virtual std::string FullPath(const std::string& path) = 0;
  /// Sets `target` to the path of the file `path` stands for: `path` itself,
  /// or where a symbolic link there points, link after link (that file need
  /// not exist). A link is followed only where the system itself would
  /// follow it for this user. False, with `error` set, when a link cannot be
  /// read or followed, when the links go round in a loop, or when what the
  /// path stands for exists and is no plain file (kNotAFile: a folder, a
  /// device, a pipe or a socket).
  virtual bool FollowLinks(const std::string& path, std::string* target,
                           SaveError* error) = 0;
  /// True when the native paths `a` and `b` name one and the same existing
  /// file.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  /// True when `path` names an existing file that is not a directory.
  virtual bool FileExists(const std::string& path) = 0;
  /// Reads the whole file at `path` into `contents`; with `exclusive` the
  /// file is opened sharing it only with readers (no program writes it
  /// meanwhile), where the system can say so.
  /// `contents` is untouched unless the result is kOk.
  virtual ReadStatus ReadFile(const std::string& path, bool exclusive,
                              ByteBlock* contents) = 0;
  /// Sets `state` to what the name `path` holds, a link there not followed;
  /// a plain file's first bytes are read through an open that goes on to
  /// its data, which must be the same file. False, with `error` set, where
  /// the system cannot say (a folder on the way that cannot be searched).
  virtual bool LookAt(const std::string& path, NameState* state,
                      SaveError* error) = 0;
  /// True when something has the name `path` in any letter case, as Windows
  /// matches names.
  virtual bool NameTakenInAnyCase(const std::string& path) = 0;
  /// Reads the first `size` bytes of the plain file at `path` (all of a
  /// shorter one) into `head`, its length into `file_size` and, where `id`
  /// is not null, which file it is into `id`, sharing it as ReadFile does
  /// without `exclusive`. Outputs untouched unless kOk.
  virtual ReadStatus ReadHead(const std::string& path, size_t size,
                              std::string* head, uint64_t* file_size,
                              FileId* id) = 0;
  /// Starts a temporary file in `folder`; null, with `error` set, when it
  /// cannot be created. With `replacing`, the file is to take the place of
  /// an existing one, and with it that file's permissions: until then only
  /// the user may open it. Otherwise it has from the start exactly the
  /// permissions the system gives any new file there. While the file is
  /// being written, the signals that end a process remove it first; once it
  /// has its name, they are held back until the process exits, so that the
  /// run ends as the success it is.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& folder,
                                                   bool replacing,
                                                   SaveError* error) = 0;
};
