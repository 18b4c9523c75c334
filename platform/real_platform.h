// The platform of the program itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

/// The operating system's own services.
class RealPlatform : public Platform {
 public:
  void ShowMessage(std::string_view title, std::string_view text,
                   BoxIcon icon) override;
  void WriteError(std::string_view bytes) override;
  bool Now(LocalTime* now) override;
  std::string MapFixedPath(std::string_view windows_path) override;
#ifdef _WIN32
  std::vector<std::string> RemoveLeftFiles() override;
#else
  std::string DriveCNote() override;
  void TellSaved(const std::string& path) override;
#endif
  std::string FolderOf(const std::string& path) override;
  std::string PathInFolder(const std::string& folder,
                           const std::string& name) override;
  std::string FullPath(const std::string& path) override;
  bool FollowLinks(const std::string& path, std::string* target,
                   SaveError* error) override;
  bool LookAt(const std::string& path, NameState* state,
              SaveError* error) override;
  bool NameTakenInAnyCase(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool FileExists(const std::string& path) override;
  ReadStatus ReadFile(const std::string& path, bool exclusive,
                      ByteBlock* contents) override;
  ReadStatus ReadHead(const std::string& path, size_t size, std::string* head,
                      uint64_t* file_size, FileId* id) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& folder,
                                           bool replacing,
                                           SaveError* error) override;
};

#ifdef _WIN32
/// `wide` (UTF-16, as Windows gives paths and arguments) as UTF-8, the form
/// paths travel in through the program.
std::string Utf8FromWide(std::wstring_view wide);
#else
/// The drive C: of the Wine prefix: $WINEPREFIX/drive_c, by default
/// $HOME/.wine/drive_c.
std::string WineDriveC();

/// The Windows path (such as "C:\\OPZ\\XML\\a.xml") under which programs in
/// the Wine prefix `prefix` see the existing file `path`: through the drive
/// of the prefix's dosdevices whose folder holds it deepest, or drive_c as
/// C:; empty where no drive holds it.
std::string WindowsPathInPrefix(const std::string& prefix,
                                const std::string& path);

/// What DriveCNote says of the Wine prefix `prefix`, which the variable
/// WINEPREFIX names where `from_variable`, else the default ~/.wine.
std::string WinePrefixNote(const std::string& prefix, bool from_variable);

/// The path under `drive_c` for the Windows path `windows_path` ("C:\a\b");
/// each part that does not exist as written is matched without regard to
/// letter case, as Windows does, and kept as written when nothing matches.
std::string MapDrivePath(const std::string& drive_c,
                         std::string_view windows_path);
#endif
