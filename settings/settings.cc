#include "settings/settings.h"

#include "settings/tag_value.h"
#include "settings/text_file.h"
#include "text/cp1251.h"
#include "text/text.h"

namespace {

const char kErrorTitle[] = "Ошибка";
const char kNoSettings[] =
    "Файл конфигурации C:\\OPZ\\spr\\SETTINGS.XML не найден.";
const char kCannotLoadSettings[] = "Не могу загрузить настройки.";
const char kCannotLoadDirectory[] = "Не могу загрузить список ДПИ.";
const char kWrongCode[] = "Неправильный код ДПИ в настройках ПО OPZ.";
const char kWrongDirectory[] = "Неправильный справочник ДПИ.";

// The inspection's name stands on the code's line or on one of the three
// lines after it.
constexpr int kNameWindow = 4;

bool Fail(Platform& platform, const char* utf8_text) {
  platform.ShowMessage(Utf8ToCp1251(kErrorTitle), Utf8ToCp1251(utf8_text),
                       BoxIcon::kError);
  return false;
}

}  // namespace

bool ReadSettings(Platform& platform, TStringList* list,
                  SettingsValues* values) {
  std::string settings_path = platform.MapFixedPath(kSettingsPath);
  if (!platform.FileExists(settings_path))
    return Fail(platform, kNoSettings);
  if (!LoadTextFile(platform, settings_path, list))
    return Fail(platform, kCannotLoadSettings);

  values->c_sti = TagValue(*list, "C_STI");
  values->tin = TagValue(*list, "TIN");
  values->name = TagValue(*list, "NAME");
  values->adress = TagValue(*list, "ADRESS");
  values->dfio = TagValue(*list, "DFIO");
  values->bfio = TagValue(*list, "BFIO");
  values->dinn = TagValue(*list, "DINN");
  values->binn = TagValue(*list, "BINN");
  values->c_sti_tin = TagValue(*list, "C_STI_TIN");

  if (!LoadTextFile(platform, platform.MapFixedPath(kDirectoryPath), list))
    return Fail(platform, kCannotLoadDirectory);

  // The closing tag belongs to the key, so a code matches only whole.
  std::string key_line = "<C_STI>" + values->c_sti + "</C_STI>";
  int DirectoryLine = -1;
  for (int i = 0; i < list->Count(); ++i) {
    if (FindText(list->Strings(i), key_line) > 0) {
      DirectoryLine = i;
      break;
    }
  }
  if (DirectoryLine < 0)
    return Fail(platform, kWrongCode);

  int NameLine = -1;
  for (int i = DirectoryLine;
       i < DirectoryLine + kNameWindow && i < list->Count(); ++i) {
    if (FindText(list->Strings(i), "<NAME_STI>") > 0) {
      NameLine = i;
      break;
    }
  }
  if (NameLine < 0)
    return Fail(platform, kWrongDirectory);

  list->SetText(TrimText(list->Strings(NameLine)));
  values->name_sti = TagValue(*list, "NAME_STI");
  list->Clear();
  return true;
}
