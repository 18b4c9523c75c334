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

/// A file written beside its final path; it appears there only on Commit.
/// Destroying an uncommitted file removes it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Appends `bytes`; false once any write has failed.
  virtual bool Write(std::string_view bytes) = 0;
  /// Completes the file and renames it over `path` (replacing what is
  /// there); false, with the temporary file removed, on any failure.
  virtual bool Commit(const std::string& path) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// Shows a modal box with the cp1251 `title` and `text` and an OK button;
  /// returns when it is closed.
  virtual void ShowMessage(std::string_view title, std::string_view text,
                           BoxIcon icon) = 0;
  /// Writes `bytes` as they are to the standard error stream.
  virtual void WriteError(std::string_view bytes) = 0;
  /// The current local date and time, read anew at every call.
  virtual LocalTime Now() = 0;
  /// The native path of a fixed Windows path such as "C:\OPZ\spr\spr_sti.xml".
  virtual std::string MapFixedPath(std::string_view windows_path) = 0;
  /// The folder that holds `path` (a native path), for a file beside it.
  virtual std::string FolderOf(const std::string& path) = 0;
  /// True when the native paths `a` and `b` name one and the same existing file.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  /// True when `path` names an existing file that is not a directory.
  virtual bool FileExists(const std::string& path) = 0;
  /// Reads the whole file at `path` into `contents`; with `exclusive` the
  /// file is opened sharing it with nobody, where the system can say so.
  /// `contents` is untouched unless the result is kOk.
  virtual ReadStatus ReadFile(const std::string& path, bool exclusive,
                              std::string* contents) = 0;
  /// Starts a temporary file in `folder`; null when it cannot be created.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& folder) = 0;
};
