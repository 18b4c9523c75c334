/*
 * Reads the taxpayer's settings, then looks up the name of the inspection whose code they give in
 * a second file, the directory. Both files pass in turn through the caller's one list, so
 * everything needed from the first is copied out before the second is loaded. The first step that
 * fails ends the reading with a problem that carries its kind, the file paths and the read status.
 * A separate function later turns that problem into the text for a box, without reading anything
 * again.
 */
#include "settings/settings.h"

#include "platform/read_failure.h"
#include "settings/tag_value.h"
#include "settings/text_file.h"
#include "text/cp1251.h"
#include "text/text.h"

namespace {

const char kNoSettings[] =
    "Файл конфигурации C:\\OPZ\\spr\\SETTINGS.XML не найден.";
const char kCannotLoadSettings[] = "Не могу загрузить настройки.";
const char kCannotLoadDirectory[] = "Не могу загрузить список ДПИ.";
const char kWrongCode[] = "Неправильный код ДПИ в настройках ПО OPZ.";
const char kWrongDirectory[] = "Неправильный справочник ДПИ.";

// The inspection's name stands on the code's line or on one of the three
// lines after it.
constexpr int kNameWindow = 4;

// `first` and `second` as the lines of one text, either of them empty.
std::string Lines(const std::string& first, const std::string& second) {
  // With one side empty the sum is just the other side, so no stray line break appears; two empty
  // sides give an empty text.
  return first.empty() || second.empty() ? first + second
                                         : first + "\r\n" + second;
}

}  // namespace

SettingsProblem ReadSettings(Platform& platform, TStringList* list,
                             SettingsValues* values) {
  SettingsProblem problem;
  // The paths are made full only for a box.
  const auto fail = [&](SettingsProblem::Kind kind) {
    // Relies on `problem.status` being set already by the load, since the note below depends on
    // it.
    problem.kind = kind;
    problem.settings_file =
        platform.FullPath(platform.MapFixedPath(kSettingsPath));
    problem.directory_file =
        platform.FullPath(platform.MapFixedPath(kDirectoryPath));
    // A missing file may mean that OPZ is installed elsewhere.
    if (problem.status == ReadStatus::kNotFound)
      problem.drive_c_note = platform.DriveCNote();
    return problem;
  };
  if (!LoadTextFile(platform, platform.MapFixedPath(kSettingsPath), list,
                    &problem.status))
    return fail(problem.status == ReadStatus::kNotFound
                    ? SettingsProblem::kNoSettings
                    : SettingsProblem::kSettingsUnreadable);

  // These are filled before the directory is tried, so a later failure leaves them set while
  // `name_sti` is not assigned.
  values->c_sti = TagValue(*list, "C_STI");
  values->tin = TagValue(*list, "TIN");
  values->name = TagValue(*list, "NAME");
  values->adress = TagValue(*list, "ADRESS");
  values->dfio = TagValue(*list, "DFIO");
  values->bfio = TagValue(*list, "BFIO");
  values->dinn = TagValue(*list, "DINN");
  values->binn = TagValue(*list, "BINN");
  values->c_sti_tin = TagValue(*list, "C_STI_TIN");

  if (!LoadTextFile(platform, platform.MapFixedPath(kDirectoryPath), list,
                    &problem.status))
    return fail(SettingsProblem::kDirectoryUnreadable);

  // The closing tag belongs to the key, so a code matches only whole.
  std::string key_line = "<C_STI>" + values->c_sti + "</C_STI>";
  // Lines count from 0, so -1 stands for "not found".
  int DirectoryLine = -1;
  for (int i = 0; i < list->Count(); ++i) {
    if (FindText(list->Strings(i), key_line) > 0) {
      DirectoryLine = i;
      break;
    }
  }
  // Set before the two failures below, whose texts quote the code.
  problem.code = values->c_sti;
  if (DirectoryLine < 0)
    return fail(SettingsProblem::kCodeNotFound);

  int NameLine = -1;
  for (int i = DirectoryLine;
       i < DirectoryLine + kNameWindow && i < list->Count(); ++i) {
    if (FindText(list->Strings(i), "<NAME_STI>") > 0) {
      NameLine = i;
      break;
    }
  }
  if (NameLine < 0)
    return fail(SettingsProblem::kNoName);

  // Cuts the list down to the one line found, so that TagValue cannot pick up the name of another
  // inspection.
  list->SetText(TrimText(list->Strings(NameLine)));
  values->name_sti = TagValue(*list, "NAME_STI");
  list->Clear();
  // A fresh value, because `problem` already carries the code.
  return SettingsProblem();
}

std::string SettingsProblemText(const SettingsProblem& problem) {
  const std::string code = "«" + Cp1251ToUtf8(problem.code) + "»";
  const std::string unreadable =
      problem.kind == SettingsProblem::kSettingsUnreadable
          ? problem.settings_file
          : problem.directory_file;
  switch (problem.kind) {
    case SettingsProblem::kNone:
      break;
    case SettingsProblem::kNoSettings: {
      // The text names the path as Windows writes it; elsewhere the box adds
      // where that is, and where else OPZ may be.
      const std::string shown = problem.settings_file == kSettingsPath
                                    ? std::string()
                                    : problem.settings_file;
      // The inner call joins the two optional parts first, so with both empty the fixed sentence
      // stands alone.
      return Lines(kNoSettings, Lines(shown, problem.drive_c_note));
    }
    case SettingsProblem::kSettingsUnreadable:
    // A missing directory file ends here too: only the settings file has a kind of its own for
    // that.
    case SettingsProblem::kDirectoryUnreadable: {
      const char* what = problem.kind == SettingsProblem::kSettingsUnreadable
                             ? kCannotLoadSettings
                             : kCannotLoadDirectory;
      return Lines(std::string(what) + "\r\n" + unreadable + "\r\n" +
                       std::string(ReadFailureText(problem.status)),
                   problem.drive_c_note);
    }
    case SettingsProblem::kCodeNotFound:
      return std::string(kWrongCode) + "\r\nКод ДПИ " + code + " из файла\r\n" +
             problem.settings_file + "\r\nне найден в файле\r\n" +
             problem.directory_file;
    case SettingsProblem::kNoName:
      return std::string(kWrongDirectory) + "\r\n" + problem.directory_file +
             "\r\nВ нем у кода ДПИ " + code +
             " нет названия инспекции (NAME_STI).";
  }
  return std::string();
}
