#include "settings/settings.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "text/cp1251.h"

namespace {

const char kSettings[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<SETTINGS>\r\n"
    "\t<TIN>34567890</TIN>\r\n"
    "\t<NAME>A &amp; B</NAME>\r\n"
    "\t<ADRESS> Street 1 </ADRESS>\r\n"
    "\t<C_STI>1628</C_STI>\r\n"
    "\t<C_STI_TIN>39876543</C_STI_TIN>\r\n"
    "\t<DFIO>Head</DFIO>\r\n"
    "\t<DINN>2345678901</DINN>\r\n"
    "\t<BFIO>Accountant</BFIO>\r\n"
    "\t<BINN>3456789012</BINN>\r\n"
    "</SETTINGS>\r\n";

struct Outcome {
  bool ok;
  SettingsValues values;
  std::string text;  // the box's, where it failed
  int lines_left;
};

Outcome Read(FakePlatform& platform) {
  TStringList list;
  list.Add("whatever was here");
  Outcome o;
  const SettingsProblem problem = ReadSettings(platform, &list, &o.values);
  o.ok = problem.kind == SettingsProblem::kNone;
  if (!o.ok)
    o.text = SettingsProblemText(problem);
  o.lines_left = list.Count();
  return o;
}

// The settings above with `directory` as spr_sti.xml.
Outcome ReadWithDirectory(const std::string& directory,
                          const std::string& settings = kSettings) {
  FakePlatform platform;
  platform.AddFile(kSettingsPath, settings);
  platform.AddFile(kDirectoryPath, directory);
  return Read(platform);
}

TEST(ReadSettingsTest, TakesEveryValueAsItStands) {
  Outcome o = ReadWithDirectory(
      "<SPR>\n  <ROW>\n    <C_STI>1628</C_STI>\n    <NAME_STI> Inspection "
      "&quot;1&quot; </NAME_STI>\n");
  ASSERT_TRUE(o.ok);
  EXPECT_TRUE(o.text.empty());
  EXPECT_EQ(o.lines_left, 0);
  const SettingsValues& v = o.values;
  EXPECT_EQ(v.c_sti, "1628");
  EXPECT_EQ(v.tin, "34567890");
  EXPECT_EQ(v.name, "A &amp; B");
  EXPECT_EQ(v.adress, " Street 1 ");
  EXPECT_EQ(v.c_sti_tin, "39876543");
  EXPECT_EQ(v.dfio, "Head");
  EXPECT_EQ(v.dinn, "2345678901");
  EXPECT_EQ(v.bfio, "Accountant");
  EXPECT_EQ(v.binn, "3456789012");
  EXPECT_EQ(v.name_sti, " Inspection &quot;1&quot; ");
}

// Each box keeps its first line and tells, below it, which file it means and,
// where the file is there but cannot be read, why.
TEST(ReadSettingsTest, ErrorBoxesNameTheFileAndTheReason) {
  const std::string good_directory =
      "<C_STI>1628</C_STI>\n<NAME_STI>X</NAME_STI>\n";
  struct Case {
    const char* what;
    bool settings_present;
    ReadStatus settings_read;
    bool directory_present;
    ReadStatus directory_read;
    std::string directory;
    const char* box;  // UTF-8
  } cases[] = {
      // The text names the path already, as Windows writes it.
      {"no settings", false, ReadStatus::kOk, true, ReadStatus::kOk,
       good_directory,
       "Файл конфигурации C:\\OPZ\\spr\\SETTINGS.XML не найден."},
      {"settings in use", true, ReadStatus::kInUse, true, ReadStatus::kOk,
       good_directory,
       "Не могу загрузить настройки.\r\nC:\\OPZ\\spr\\SETTINGS.XML\r\n"
       "Файл открыт в другой программе. Закройте ее и попробуйте снова."},
      {"settings closed", true, ReadStatus::kNoPermission, true,
       ReadStatus::kOk, good_directory,
       "Не могу загрузить настройки.\r\nC:\\OPZ\\spr\\SETTINGS.XML\r\n"
       "Нет прав на чтение файла."},
      {"settings unreadable", true, ReadStatus::kCannotOpen, true,
       ReadStatus::kOk, good_directory,
       "Не могу загрузить настройки.\r\nC:\\OPZ\\spr\\SETTINGS.XML\r\n"
       "Файл не удалось прочитать."},
      {"no directory", true, ReadStatus::kOk, false, ReadStatus::kOk, "",
       "Не могу загрузить список ДПИ.\r\nC:\\OPZ\\spr\\spr_sti.xml\r\n"
       "Файл не найден."},
      {"directory closed", true, ReadStatus::kOk, true,
       ReadStatus::kNoPermission, good_directory,
       "Не могу загрузить список ДПИ.\r\nC:\\OPZ\\spr\\spr_sti.xml\r\n"
       "Нет прав на чтение файла."},
      {"code missing", true, ReadStatus::kOk, true, ReadStatus::kOk,
       "<C_STI>1629</C_STI>\n<NAME_STI>X</NAME_STI>\n",
       "Неправильный код ДПИ в настройках ПО OPZ.\r\n"
       "Код ДПИ «1628» из файла\r\nC:\\OPZ\\spr\\SETTINGS.XML\r\n"
       "не найден в файле\r\nC:\\OPZ\\spr\\spr_sti.xml"},
      {"code only a prefix", true, ReadStatus::kOk, true, ReadStatus::kOk,
       "<C_STI>16280</C_STI>\n<NAME_STI>X</NAME_STI>\n",
       "Неправильный код ДПИ в настройках ПО OPZ.\r\n"
       "Код ДПИ «1628» из файла\r\nC:\\OPZ\\spr\\SETTINGS.XML\r\n"
       "не найден в файле\r\nC:\\OPZ\\spr\\spr_sti.xml"},
      {"name too far", true, ReadStatus::kOk, true, ReadStatus::kOk,
       "<C_STI>1628</C_STI>\n1\n2\n3\n<NAME_STI>X</NAME_STI>\n",
       "Неправильный справочник ДПИ.\r\nC:\\OPZ\\spr\\spr_sti.xml\r\n"
       "В нем у кода ДПИ «1628» нет названия инспекции (NAME_STI)."},
      {"code at the end", true, ReadStatus::kOk, true, ReadStatus::kOk,
       "<NAME_STI>X</NAME_STI>\na\n<C_STI>1628</C_STI>\nb",
       "Неправильный справочник ДПИ.\r\nC:\\OPZ\\spr\\spr_sti.xml\r\n"
       "В нем у кода ДПИ «1628» нет названия инспекции (NAME_STI)."},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    if (c.settings_present)
      platform.AddFile(kSettingsPath, kSettings);
    if (c.settings_read != ReadStatus::kOk)
      platform.locked[kSettingsPath] = c.settings_read;
    if (c.directory_present)
      platform.AddFile(kDirectoryPath, c.directory);
    if (c.directory_read != ReadStatus::kOk)
      platform.locked[kDirectoryPath] = c.directory_read;
    Outcome o = Read(platform);
    EXPECT_FALSE(o.ok) << c.what;
    EXPECT_EQ(o.text, c.box) << c.what;
  }
}

// Where the drive C: lies elsewhere (a Wine prefix), a box that says an OPZ
// file is missing ends with where C: was looked for and how to name
// another; a file that is there but unreadable, or wrong, needs no such
// word.
TEST(ReadSettingsTest, AMissingFileTellsWhereTheDriveWasLookedFor) {
  struct Case {
    const char* what;
    const char* missing;  // the file not there, or null
    const char* locked;   // the file in use, or null
    const char* directory;
    const char* box;  // UTF-8
  } cases[] = {
      {"no settings", kSettingsPath, nullptr, "",
       "Файл конфигурации C:\\OPZ\\spr\\SETTINGS.XML не найден.\r\n"
       "looked in P\r\nname another"},
      {"no directory", kDirectoryPath, nullptr, "",
       "Не могу загрузить список ДПИ.\r\nC:\\OPZ\\spr\\spr_sti.xml\r\n"
       "Файл не найден.\r\nlooked in P\r\nname another"},
      {"settings in use", nullptr, kSettingsPath, "",
       "Не могу загрузить настройки.\r\nC:\\OPZ\\spr\\SETTINGS.XML\r\n"
       "Файл открыт в другой программе. Закройте ее и попробуйте снова."},
      {"code missing", nullptr, nullptr,
       "<C_STI>1629</C_STI>\n<NAME_STI>X</NAME_STI>\n",
       "Неправильный код ДПИ в настройках ПО OPZ.\r\n"
       "Код ДПИ «1628» из файла\r\nC:\\OPZ\\spr\\SETTINGS.XML\r\n"
       "не найден в файле\r\nC:\\OPZ\\spr\\spr_sti.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.drive_c_note = "looked in P\r\nname another";
    platform.AddFile(kSettingsPath, kSettings);
    platform.AddFile(kDirectoryPath, c.directory);
    if (c.missing)
      platform.files.erase(c.missing);
    if (c.locked)
      platform.locked[c.locked] = ReadStatus::kInUse;
    Outcome o = Read(platform);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, c.box);
  }
}

// A code in the settings' own code page is shown in the box's letters.
TEST(ReadSettingsTest, TheWrongCodeIsShownAsWritten) {
  Outcome o = ReadWithDirectory(
      "<C_STI>1628</C_STI>\n<NAME_STI>X</NAME_STI>\n",
      "<?xml encoding=\"windows-1251\"?>\n<C_STI>\xCA\xEE\xE4</C_STI>\n");
  ASSERT_FALSE(o.ok);
  EXPECT_NE(o.text.find("«Код»"), std::string::npos) << o.text;
}

TEST(ReadSettingsTest, NameWindowIsTheCodesLineAndThreeMore) {
  struct Case {
    const char* directory;
    const char* name_sti;
  } cases[] = {
      // On the fourth line of the window.
      {"<C_STI>1628</C_STI>\n1\n2\n<NAME_STI>Fourth</NAME_STI>\n", "Fourth"},
      // On the code's own line, indented.
      {"\t<ROW><C_STI>1628</C_STI><NAME_STI>Same</NAME_STI></ROW>", "Same"},
      // A one-line directory.
      {"<C_STI>1628</C_STI><NAME_STI>Only</NAME_STI>", "Only"},
      // At the very end of the file, without a final break.
      {"x\n<C_STI>1628</C_STI>\n<NAME_STI>Last</NAME_STI>", "Last"},
      // The next record's name when the own record has none.
      {"<C_STI>1628</C_STI>\n<C_STI>1629</C_STI>\n<NAME_STI>Next</NAME_STI>",
       "Next"},
      // A name running onto the next line is empty, and no error.
      {"<C_STI>1628</C_STI>\n<NAME_STI>Runs\non</NAME_STI>", ""},
      // A code that only begins another code is passed over.
      {"<C_STI>16280</C_STI><NAME_STI>Longer</NAME_STI>\n<C_STI>1628</"
       "C_STI><NAME_STI>Whole</NAME_STI>",
       "Whole"},
      // The code on the first line counts like any other.
      {"<C_STI>1628</C_STI>\n<NAME_STI>First</NAME_STI>", "First"},
  };
  for (const Case& c : cases) {
    Outcome o = ReadWithDirectory(c.directory);
    ASSERT_TRUE(o.ok) << c.directory;
    EXPECT_EQ(o.values.name_sti, c.name_sti) << c.directory;
    EXPECT_EQ(o.lines_left, 0);
  }
}

TEST(ReadSettingsTest, CodeWithSpacesOrMissing) {
  std::string spaced = kSettings;
  spaced.replace(spaced.find("<C_STI>1628"), 11, "<C_STI> 1628 ");
  EXPECT_FALSE(
      ReadWithDirectory("<C_STI>1628</C_STI><NAME_STI>X</NAME_STI>", spaced)
          .ok);
  Outcome o =
      ReadWithDirectory("<C_STI> 1628 </C_STI><NAME_STI>X</NAME_STI>", spaced);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.values.c_sti, " 1628 ");

  // Without a C_STI element the key line is the bare tags.
  std::string none = kSettings;
  none.erase(none.find("\t<C_STI>1628"), 22);
  EXPECT_FALSE(
      ReadWithDirectory("<C_STI>1628</C_STI><NAME_STI>X</NAME_STI>", none).ok);
}

TEST(ReadSettingsTest, EncodingsAreIndependent) {
  // Settings in UTF-8 without the phrase, directory in cp1251 with it.
  std::string settings =
      "<?xml version=\"1.0\"?>\n<C_STI>1628</C_STI>\n<NAME>Поле</NAME>\n";
  std::string directory = Utf8ToCp1251(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<C_STI>1628</C_STI>\n"
      "<NAME_STI>ДПІ у Полтавському районі</NAME_STI>\n");
  Outcome o = ReadWithDirectory(directory, settings);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.values.name, Utf8ToCp1251("Поле"));
  EXPECT_EQ(o.values.name_sti, Utf8ToCp1251("ДПІ у Полтавському районі"));
}

TEST(ReadSettingsTest, LargeDirectory) {
  std::string directory;
  for (int code = 100000; code < 200000; ++code)
    directory += "<ROW>\n<C_STI>" + std::to_string(code) +
                 "</C_STI>\n<NAME_STI>N" + std::to_string(code) +
                 "</NAME_STI>\n</ROW>\n";
  std::string settings = kSettings;
  settings.replace(settings.find("1628"), 4, "199999");
  Outcome o = ReadWithDirectory(directory, settings);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.values.name_sti, "N199999");
}

}  // namespace
