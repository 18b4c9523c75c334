// The organisation's details from OPZ's settings and the inspection's name
// from OPZ's directory of tax inspections.
#pragma once

#include <string>

#include "platform/platform.h"
#include "text/string_list.h"

/// Where OPZ keeps its settings and its directory of tax inspections.
inline constexpr char kSettingsPath[] = "C:\\OPZ\\spr\\SETTINGS.XML";
inline constexpr char kDirectoryPath[] = "C:\\OPZ\\spr\\spr_sti.xml";

/// The organisation's details and the inspection's name: cp1251 texts as
/// they stand between their tags, empty when absent.
struct SettingsValues {
  std::string c_sti;
  std::string tin;
  std::string name;
  std::string adress;
  std::string c_sti_tin;
  std::string dfio;
  std::string dinn;
  std::string bfio;
  std::string binn;
  std::string name_sti;
};

/// Why the settings could not be read.
struct SettingsProblem {
  enum Kind {
    kNone,
    kNoSettings,           // SETTINGS.XML is not there
    kSettingsUnreadable,   // it is there but cannot be read (`status`)
    kDirectoryUnreadable,  // spr_sti.xml cannot be read (`status`)
    kCodeNotFound,         // the inspection's code is not in the directory
    kNoName,               // the directory has no name beside the code
  };
  Kind kind = kNone;
  ReadStatus status = ReadStatus::kOk;
  /// The inspection's code as the settings hold it (cp1251).
  std::string code;
  /// The two files' full paths, as a box shows them.
  std::string settings_file;
  std::string directory_file;
  /// Where a missing file's drive C: was looked for and how to name another
  /// place (the platform's DriveCNote); empty where the file is there.
  std::string drive_c_note;
};

/// Fills `values` from kSettingsPath and kDirectoryPath, using `list` as its
/// buffer and leaving it empty; where that fails, why.
SettingsProblem ReadSettings(Platform& platform, TStringList* list,
                             SettingsValues* values);

/// The text (UTF-8) of the error box for `problem`: what failed, then which
/// file it means and, where the file is there but cannot be read, why; for
/// a missing file, where its drive C: was looked for.
std::string SettingsProblemText(const SettingsProblem& problem);
