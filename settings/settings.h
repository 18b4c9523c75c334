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

/// Fills `values` from kSettingsPath and kDirectoryPath, using `list` as its
/// buffer and leaving it empty; false after showing the error box of
/// whatever failed.
bool ReadSettings(Platform& platform, TStringList* list,
                  SettingsValues* values);
