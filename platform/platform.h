// What the converter needs from the operating system, behind one interface:
// the real one for the program, a fake one for the tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"

enum class BoxIcon { kInformation, kError };

/// How reading a whole file went.
enum class ReadStatus { kOk, kNotFound, kCannotOpen };

/// How putting a finished file under a new name went.
enum class PlaceResult { kPlaced, kNameTaken, kFailed };

/// A file written under a temporary name in a folder; it appears under its
/// final name only once it is complete and on disk. Destroying a file that
/// was never placed removes it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Appends `bytes`; false once any write has failed.
  virtual bool Write(std::string_view bytes) = 0;
  /// Completes the file and renames it over `path`, which lies in the folder
  /// the file was started in. An existing file there is replaced and hands
  /// its permissions (and, where the process may set them, its owner and
  /// group) on; one the user may not write, or that is no plain file, stays
  /// as it is. False, with the temporary file removed, on any failure.
  virtual bool Replace(const std::string& path) = 0;
  /// Completes the file and gives it the name `name` in its folder, unless
  /// something there has that name already, or takes it meanwhile: then
  /// kNameTaken, and the file waits for another name. kFailed, with the
  /// temporary file removed, on any other failure.
  virtual PlaceResult PlaceNew(const std::string& name) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// Shows a modal box with the cp1251 `title` and `text` and an OK button;
  /// returns when it is closed.
  virtual void ShowMessage(std::string_view title, std::string_view text,
                           BoxIcon icon) = 0;
  /// Writes `bytes` as they are to the standard error stream; a stream that
  /// is closed or broken is no failure of the run, so nothing is reported.
  virtual void WriteError(std::string_view bytes) = 0;
  /// The current local date and time, read anew at every call.
  virtual LocalTime Now() = 0;
  /// The native path of a fixed Windows path such as "C:\OPZ\spr\spr_sti.xml".
  virtual std::string MapFixedPath(std::string_view windows_path) = 0;
  /// The folder that holds `path` (a native path), for a file beside it.
  virtual std::string FolderOf(const std::string& path) = 0;
  /// Sets `target` to the path of the file `path` stands for: `path` itself,
  /// or where a symbolic link there points, link after link (that file need
  /// not exist). False when the links cannot be read or go round in a loop.
  virtual bool FollowLinks(const std::string& path, std::string* target) = 0;
  /// True when the native paths `a` and `b` name one and the same existing
  /// file.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  /// True when `path` names an existing file that is not a directory.
  virtual bool FileExists(const std::string& path) = 0;
  /// Reads the whole file at `path` into `contents`; with `exclusive` the
  /// file is opened sharing it with nobody, where the system can say so.
  /// `contents` is untouched unless the result is kOk.
  virtual ReadStatus ReadFile(const std::string& path, bool exclusive,
                              std::string* contents) = 0;
  /// Starts a temporary file in `folder`; null when it cannot be created.
  virtual std::unique_ptr<OutputFile> CreateOutput(
      const std::string& folder) = 0;
};
