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

// Shows the box of `utf8_text`, followed by the lines of `details` (where
// the program looked and why it failed) unless they are empty, and gives
// false.
bool Fail(Platform& platform, const std::string& utf8_text,
          const std::string& details) {
  platform.ShowMessageUtf8(
      kErrorTitle, details.empty() ? utf8_text : utf8_text + "\r\n" + details,
      BoxIcon::kError);
  return false;
}

// The full path of the OPZ file at the fixed `windows_path`, as a box shows
// it.
std::string ShownPath(Platform& platform, const char* windows_path) {
  return platform.FullPath(platform.MapFixedPath(windows_path));
}

// `first` and `second` as the lines of one text, either of them empty.
std::string Lines(const std::string& first, const std::string& second) {
  return first.empty() || second.empty() ? first + second
                                         : first + "\r\n" + second;
}

// The box for the OPZ file at the fixed `windows_path` that `status` says
// could not be read.
bool FailToLoad(Platform& platform, const char* utf8_text,
                const char* windows_path, ReadStatus status) {
  // A missing file may mean that OPZ is installed elsewhere.
  return Fail(
      platform, utf8_text,
      Lines(ShownPath(platform, windows_path) + "\r\n" +
                std::string(ReadFailureText(status)),
            status == ReadStatus::kNotFound ? platform.DriveCNote() : ""));
}

}  // namespace

bool ReadSettings(Platform& platform, TStringList* list,
                  SettingsValues* values) {
  std::string settings_path = platform.MapFixedPath(kSettingsPath);
  ReadStatus why = ReadStatus::kOk;
  if (!LoadTextFile(platform, settings_path, list, &why)) {
    if (why != ReadStatus::kNotFound)
      return FailToLoad(platform, kCannotLoadSettings, kSettingsPath, why);
    // The text names the path as Windows writes it; elsewhere the box adds
    // where that is, and where else OPZ may be.
    const std::string shown = ShownPath(platform, kSettingsPath);
    return Fail(
        platform, kNoSettings,
        Lines(shown == kSettingsPath ? "" : shown, platform.DriveCNote()));
  }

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
                    &why))
    return FailToLoad(platform, kCannotLoadDirectory, kDirectoryPath, why);

  // The closing tag belongs to the key, so a code matches only whole.
  std::string key_line = "<C_STI>" + values->c_sti + "</C_STI>";
  int DirectoryLine = -1;
  for (int i = 0; i < list->Count(); ++i) {
    if (FindText(list->Strings(i), key_line) > 0) {
      DirectoryLine = i;
      break;
    }
  }
  const std::string code = "«" + Cp1251ToUtf8(values->c_sti) + "»";
  if (DirectoryLine < 0)
    return Fail(platform, kWrongCode,
                "Код ДПИ " + code + " из файла\r\n" +
                    ShownPath(platform, kSettingsPath) +
                    "\r\nне найден в файле\r\n" +
                    ShownPath(platform, kDirectoryPath));

  int NameLine = -1;
  for (int i = DirectoryLine;
       i < DirectoryLine + kNameWindow && i < list->Count(); ++i) {
    if (FindText(list->Strings(i), "<NAME_STI>") > 0) {
      NameLine = i;
      break;
    }
  }
  if (NameLine < 0)
    return Fail(platform, kWrongDirectory,
                ShownPath(platform, kDirectoryPath) + "\r\nВ нем у кода ДПИ " +
                    code + " нет названия инспекции (NAME_STI).");

  list->SetText(TrimText(list->Strings(NameLine)));
  values->name_sti = TagValue(*list, "NAME_STI");
  list->Clear();
  return true;
}
