#include "app/run.h"

#include <gtest/gtest.h>

#include <map>

#include "dbf/dbf_test_util.h"
#include "platform/fake_platform.h"
#include "settings/settings.h"

namespace {

// An earlier declaration, which a new one may replace.
const char kOldDeclaration[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<DECLAR/>\r\n";

class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    platform_.AddFile(kSettingsPath,
                      "<C_STI>1628</C_STI>\n<TIN>34567890</TIN>\n");
    platform_.AddFile(kDirectoryPath,
                      "<C_STI>1628</C_STI>\n<NAME_STI>Inspection</NAME_STI>\n");
    platform_.AddFile("rep.dbf", ReportFields()
                                     .Record({"3", "2013", "1", "1234567890"})
                                     .Record({"", "", "99999"})
                                     .Build());
  }

  int RunWith(std::vector<std::string> args) {
    args.insert(args.begin(), "dekluno.exe");
    return ::Run(args, platform_);
  }

  /// True when the whole file at `path` was read.
  bool ReadWhole(const std::string& path) const {
    for (const auto& read : platform_.reads)
      if (read.first == path)
        return true;
    return false;
  }
  /// True when the report was read at all.
  bool ReportRead() const {
    return ReadWhole("rep.dbf") || !platform_.head_reads.empty();
  }

  FakePlatform platform_;
};

// The Linux program's usage; the Windows program's names dekluno.exe, which
// the Windows end-to-end test checks.
TEST_F(RunTest, UsageWithoutArguments) {
  EXPECT_EQ(RunWith({}), 0);
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].title, "DEKLUNO 1.12");
  EXPECT_EQ(platform_.boxes[0].text,
            "Утилита формирования XML-файла с отчетом 1ДФ\r\n"
            "по созданному ранее DBF-отчету.\r\n"
            "Формат вызова:\r\n"
            "   dekluno rep.dbf rep.xml\r\n");
  EXPECT_EQ(platform_.boxes[0].icon, BoxIcon::kInformation);
  EXPECT_TRUE(platform_.reads.empty());
  EXPECT_EQ(platform_.files.size(), 3u);
}

TEST_F(RunTest, SettingsErrorComesFirstAndStopsTheRun) {
  platform_.files.erase(kSettingsPath);
  EXPECT_EQ(RunWith({"missing.dbf", "out.xml"}), 1);
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].title, "Ошибка");
  EXPECT_FALSE(platform_.files.count("out.xml"));
  EXPECT_FALSE(ReportRead());
  EXPECT_EQ(platform_.open_outputs, 0);
}

// The fatal box keeps its title and first line and tells which file and why.
TEST_F(RunTest, ReportThatCannotBeOpenedGivesTheFatalBoxWithAReason) {
  const std::string table = platform_.files["rep.dbf"];
  const struct {
    const char* what;
    std::string report;
    const char* reason;
    void (*arrange)(FakePlatform&);
    // Whether its first bytes and its size show it is no table that can be
    // read, so that it is never read whole.
    bool head_tells = true;
  } cases[] = {
      {"missing", "missing.dbf", "Файл не найден.", [](FakePlatform&) {}},
      {"held open by the accounting program", "rep.dbf",
       "Файл открыт в другой программе. Закройте ее и попробуйте снова.",
       [](FakePlatform& p) { p.locked["rep.dbf"] = ReadStatus::kInUse; }},
      {"closed to the user", "rep.dbf", "Нет прав на чтение файла.",
       [](FakePlatform& p) {
         p.locked["rep.dbf"] = ReadStatus::kNoPermission;
       }},
      {"a folder", "rep.dbf",
       "По этому пути находится папка или устройство, а не файл.",
       [](FakePlatform& p) { p.locked["rep.dbf"] = ReadStatus::kNotAFile; }},
      {"a text file", "rep.dbf", "Файл не является таблицей DBF.",
       [](FakePlatform& p) {
         p.AddFile("rep.dbf", "PERIOD;RIK;NP;TIN\r\n3;2013;1;1234567890\r\n");
       }},
      {"cut short", "rep.dbf",
       "Таблица DBF повреждена: размер файла не совпадает с ее заголовком.",
       [](FakePlatform& p) { p.files["rep.dbf"].resize(200); }},
      {"fields longer than its records", "rep.dbf",
       "Таблица DBF повреждена: размер файла не совпадает с ее заголовком.",
       [](FakePlatform& p) { PutLe16(&p.files["rep.dbf"], 10, 8); }},
      {"a table of dBASE 7", "rep.dbf",
       "Это таблица dBASE II или dBASE 7, а программа читает таблицы dBASE "
       "III, dBASE IV и FoxPro. Сохраните отчет в одном из этих форматов.",
       [](FakePlatform& p) {
         p.AddFile("rep.dbf", ReportFields().Dbase7().Record({"3"}).Build());
       }},
      // Not the save's box: nothing is being saved yet.
      {"out of memory reading it", "rep.dbf", "Недостаточно памяти.",
       [](FakePlatform& p) { p.memory_runs_out_reading = "rep.dbf"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform_.AddFile("rep.dbf", table);
    platform_.locked.clear();
    platform_.boxes.clear();
    platform_.reads.clear();
    platform_.memory_runs_out_reading.clear();
    c.arrange(platform_);
    EXPECT_EQ(RunWith({c.report, "out.xml"}), 1);
    EXPECT_EQ(ReadWhole(c.report), !c.head_tells);
    ASSERT_EQ(platform_.boxes.size(), 1u);
    const FakePlatform::Box& box = platform_.boxes[0];
    EXPECT_EQ(box.title, "Fatal error");
    EXPECT_EQ(box.text, "Can't open DBF file!\r\nC:\\work\\" + c.report +
                            "\r\n" + c.reason);
    EXPECT_EQ(box.icon, BoxIcon::kError);
    EXPECT_FALSE(platform_.files.count("out.xml"));
    EXPECT_EQ(platform_.open_outputs, 0);
  }
}

// An empty path names no file: made full it would name the working folder.
TEST_F(RunTest, AnEmptyReportPathIsSaidToBeEmpty) {
  EXPECT_EQ(RunWith({"", "out.xml"}), 1);
  EXPECT_FALSE(ReportRead());
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].title, "Fatal error");
  EXPECT_EQ(platform_.boxes[0].text,
            "Can't open DBF file!\r\nПуть к файлу пуст: укажите файл "
            "DBF-отчета.");
  EXPECT_FALSE(platform_.files.count("out.xml"));
}

// A table that would give a declaration with wrong figures: one box that
// names the file and what is wrong, status 1, and no file made, not even a
// temporary one.
TEST_F(RunTest, ReportThatCannotMakeATrueDeclarationIsRefused) {
  const auto report = [](const char* np, const char* amount) {
    return ReportFields()
        .Record({"3", "2013", "1", "1234567890", "100", "100", "15", "15"})
        .Record({"3", "2013", np, "2345678901", "200", amount, "30", "30"})
        .Record({"", "", "99999", "", "300", "300", "45", "45"})
        .Build();
  };
  const struct {
    const char* what;
    std::string table;
    const char* box;
  } cases[] = {
      {"no report",
       DbfBuilder()
           .Field("NAME", 'C', 20)
           .Field("AMOUNT", 'N', 10)
           .Record({"Firm", "100"})
           .Build(),
       "Файл не является отчетом 1ДФ:\r\nC:\\work\\rep.dbf\r\n"
       "В таблице нет полей PERIOD, RIK, NP, TIN, S_NAR, S_DOX, S_TAXN, "
       "S_TAXP.\r\nДекларация не создана."},
      {"one field missing",
       DbfBuilder()
           .Field("PERIOD", 'N', 1)
           .Field("RIK", 'N', 4)
           .Field("NP", 'N', 5)
           .Field("TIN", 'C', 10)
           .Field("S_NAR", 'N', 12)
           .Field("S_DOX", 'N', 12)
           .Field("S_TAXN", 'N', 12)
           .Record({"3", "2013", "1"})
           .Build(),
       "Файл не является отчетом 1ДФ:\r\nC:\\work\\rep.dbf\r\n"
       "В таблице нет поля S_TAXP.\r\nДекларация не создана."},
      {"no records", ReportFields().Build(),
       "В отчете нет ни одной записи:\r\nC:\\work\\rep.dbf\r\n"
       "Декларация не создана."},
      {"a damaged amount", report("2", "87#5,50xyz"),
       "В отчете испорчено число:\r\nC:\\work\\rep.dbf\r\n"
       "Запись 2 (NP 2), поле S_DOX: «  87#5,50xyz».\r\n"
       "Исправьте отчет в учетной программе.\r\nДекларация не создана."},
      {"a damaged row number in the report's letters", report("2\xB3", "200"),
       "В отчете испорчено число:\r\nC:\\work\\rep.dbf\r\n"
       "Запись 2 (NP 2і), поле NP: «    2і».\r\n"
       "Исправьте отчет в учетной программе.\r\nДекларация не создана."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform_.AddFile("rep.dbf", c.table);
    platform_.boxes.clear();
    EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 1);
    ASSERT_EQ(platform_.boxes.size(), 1u);
    const FakePlatform::Box& box = platform_.boxes[0];
    EXPECT_EQ(box.title, "Ошибка");
    EXPECT_EQ(box.text, c.box);
    EXPECT_EQ(box.icon, BoxIcon::kError);
    EXPECT_EQ(box.open_outputs, 0);
    EXPECT_FALSE(platform_.files.count("out.xml"));
    EXPECT_EQ(platform_.files["rep.dbf"], c.table);
  }
  // A blank amount and one with an exponent convert as they always have.
  platform_.AddFile("rep.dbf", report("2", ""));
  EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
  platform_.AddFile("rep.dbf", report("2", "2.5E2"));
  EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
  EXPECT_NE(platform_.files["out.xml"].find("<T1RXXXXG03 ROWNUM=\"2\">250"),
            std::string::npos);
}

TEST_F(RunTest, SavesAtArgumentTwoAsGivenIgnoringTheRest) {
  platform_.AddFile("out.txt", kOldDeclaration);
  EXPECT_EQ(RunWith({"rep.dbf", "out.txt", "extra", "more"}), 0);
  EXPECT_TRUE(platform_.boxes.empty());
  EXPECT_TRUE(platform_.error_output.empty());
  const std::string& saved = platform_.files["out.txt"];
  EXPECT_NE(saved, kOldDeclaration);
  EXPECT_EQ(saved.rfind("<?xml", 0), 0u);
  EXPECT_EQ(platform_.files.size(), 4u);
  EXPECT_EQ(platform_.open_outputs, 0);
}

// A saved declaration is told, by its full path (the one it got in the
// default folder); a run that saves nothing tells nothing.
TEST_F(RunTest, TellsWhereTheDeclarationWasSaved) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> told;
  } cases[] = {
      {"named", {"rep.dbf", "out.xml"}, 0, {"C:\\work\\out.xml"}},
      {"default folder, the next free second",
       {"rep.dbf"},
       0,
       {"C:\\opz\\xml\\2024_03_05_090503.xml"}},
      {"usage", {}, 0, {}},
      {"report refused", {"missing.dbf", "out.xml"}, 1, {}},
      {"save failed", {"rep.dbf", "missing\\out.xml"}, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    platform_.told_saved.clear();
    platform_.AddFile("C:\\opz\\xml\\2024_03_05_090502.xml", "earlier run");
    EXPECT_EQ(RunWith(c.args), c.status);
    EXPECT_EQ(platform_.told_saved, c.told);
  }
}

TEST_F(RunTest, OneReadingOfTheClockServesTheFillDatesAndTheName) {
  // A run that starts in the last instant of a day and ends in the next.
  platform_.clock = {LocalTime{2013, 7, 3, 23, 59, 59, 900},
                     LocalTime{2013, 7, 4, 0, 0, 1, 0}};
  EXPECT_EQ(RunWith({"rep.dbf"}), 0);
  const std::string& saved =
      platform_.files["C:\\opz\\xml\\2013_07_03_235959.xml"];
  EXPECT_NE(saved.find("<D_FILL>03072013</D_FILL>"), std::string::npos);
  EXPECT_NE(saved.find("<HFILL>03072013</HFILL>"), std::string::npos);
  EXPECT_EQ(platform_.clock_reads, 1);
}

// A run that cannot save: its status, what it shows and what it leaves.
struct SaveFailureCase {
  const char* what;
  std::vector<std::string> args;  // after the program's name
  void (*arrange)(FakePlatform&);
  const char* shown_path;  // the path the box names; "" for no path line
  const char* reason;      // the box's last line (UTF-8)
};

class SaveFailureTest : public RunTest {
 protected:
  // Runs `c` on a fresh platform, with `notes` in notes.txt, and checks the
  // run failed as it should.
  void Check(const SaveFailureCase& c, const std::string& notes = "notes") {
    SCOPED_TRACE(c.what);
    platform_ = FakePlatform();
    SetUp();
    FakePlatform& p = platform_;
    p.AddFile("out.xml", kOldDeclaration);
    p.AddFile("notes.txt", notes);
    if (c.arrange)
      c.arrange(p);
    // The files as the save finds them, changed or not since the run's own
    // check, stay so.
    std::map<std::string, std::string> before = p.files;
    if (p.before_replace)
      p.before_replace = [&p, &before, change = p.before_replace] {
        change();
        before = p.files;
      };
    EXPECT_EQ(RunWith(c.args), 3);
    EXPECT_EQ(p.files, before);
    EXPECT_EQ(p.open_outputs, 0);
    EXPECT_EQ(p.error_output, kAbnormalTermination);
    ASSERT_EQ(p.boxes.size(), 1u);
    const FakePlatform::Box& box = p.boxes[0];
    EXPECT_EQ(box.title, "Ошибка");
    // An empty path gets no line of its own.
    const std::string path_line =
        *c.shown_path ? std::string(c.shown_path) + "\r\n" : std::string();
    EXPECT_EQ(box.text,
              "Не могу сохранить декларацию:\r\n" + path_line + c.reason);
    EXPECT_EQ(box.icon, BoxIcon::kError);
    // Shown once the temporary file is gone.
    EXPECT_EQ(box.open_outputs, 0);
  }
};

TEST_F(SaveFailureTest, NeverReplacesAnInputOfTheRunOrATable) {
  const SaveFailureCase cases[] = {
      {"the report itself",
       {"rep.dbf", "rep.dbf"},
       [](FakePlatform&) {},
       "C:\\work\\rep.dbf",
       "По этому пути находится сам DBF-отчет."},
      {"a link to the report",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.links["out.xml"] = "rep.dbf"; },
       "C:\\work\\out.xml",
       "По этому пути находится сам DBF-отчет."},
      {"the report's name in other letter case",
       {"rep.dbf", "REP.DBF"},
       [](FakePlatform&) {},
       "C:\\work\\REP.DBF",
       "По этому пути находится сам DBF-отчет."},
      {"OPZ's settings",
       {"rep.dbf", kSettingsPath},
       [](FakePlatform&) {},
       kSettingsPath,
       "По этому пути находится файл OPZ."},
      {"the report's Cyrillic name in other letter case",
       {"Звіт.dbf", "ЗВІТ.DBF"},
       [](FakePlatform& p) { p.AddFile("Звіт.dbf", p.files["rep.dbf"]); },
       "C:\\work\\ЗВІТ.DBF",
       "По этому пути находится сам DBF-отчет."},
      {"a link to OPZ's directory of inspections",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.links["out.xml"] = kDirectoryPath; },
       "C:\\work\\out.xml",
       "По этому пути находится файл OPZ."},
  };
  for (const SaveFailureCase& c : cases)
    Check(c);
}

// The reasons for what may not give way to a declaration.
const char kDbfTable[] =
    "По этому пути находится таблица DBF. Программа переводит один отчет за "
    "раз: перетаскивайте на значок программы каждый отчет отдельно.";
const char kNotDeclaration[] =
    "По этому пути находится файл, который не является декларацией. "
    "Программа заменяет только прежнюю декларацию или пустой файл.";
const char kUnreadable[] =
    "Не могу прочитать файл по этому пути, чтобы проверить, что это "
    "декларация: нет прав на чтение, или он открыт в другой программе.";

TEST_F(SaveFailureTest, KeepsAnyFileButADeclarationOrAnEmptyOne) {
  // Two files dropped on the program at once, or named on the command line:
  // the second arrives as the declaration's path.
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } kept[] = {
      {"a second report", DbfBuilder().Field("NP", 'N', 5).Build(), kDbfTable},
      {"a FoxPro table of 40,001-byte records", ForeignDbf(0x30, 1, 65, 40001),
       kDbfTable},
      {"a dBASE 7 table of 700 fields",
       ForeignDbf(0x04, 1, 68 + 48 * 700 + 1, 700), kDbfTable},
      {"a table of 2.2 GB", ForeignDbf(0x03, 220000000, 65, 10), kDbfTable},
      {"a table cut short", ForeignDbf(0x03, 1000, 65, 11), kDbfTable},
      {"a text file", "Зарплата за квартал\r\n", kNotDeclaration},
      {"a text of blanks alone", " \r\n\t", kNotDeclaration},
      {"a workbook (.xlsx)",
       std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml",
       kNotDeclaration},
      {"a PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", kNotDeclaration},
      {"XML in UTF-16", std::string("\xFF\xFE<\0?\0x\0", 8), kNotDeclaration},
      {"a declaration in UTF-16",
       std::string("\xFF\xFE<\0D\0E\0C\0L\0A\0R\0>\0", 16), kNotDeclaration},
      // XML that is not a declaration.
      {"an HTML page",
       "<!DOCTYPE html>\r\n<html><head><title>1ДФ</title></head></html>",
       kNotDeclaration},
      {"an SVG drawing",
       "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       kNotDeclaration},
      {"an Excel 2003 XML workbook",
       "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>"
       "\r\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">",
       kNotDeclaration},
      {"a program's settings (app.config)",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
       "<configuration>\r\n</configuration>\r\n",
       kNotDeclaration},
      {"an XML schema (.xsd)",
       "<?xml version=\"1.0\"?><xs:schema "
       "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element "
       "name=\"DECLAR\"/></xs:schema>",
       kNotDeclaration},
      {"a text beginning with <<<", "<<< TODO: сверить с 1ДФ\r\n",
       kNotDeclaration},
      {"an element whose name begins with DECLAR", "<DECLARATION/>",
       kNotDeclaration},
      {"the element in other letter case", "<declar/>", kNotDeclaration},
      {"a declaration behind a document type",
       "<?xml version=\"1.0\"?><!DOCTYPE DECLAR><DECLAR/>", kNotDeclaration},
      {"a comment that does not end", "<!-- <DECLAR/>", kNotDeclaration},
      {"a processing instruction that does not end", "<?xml <DECLAR/>",
       kNotDeclaration},
      // The first element must lie within the bytes read to judge it.
      {"a declaration beyond the first 4096 bytes",
       "<!--" + std::string(kJudgedHeadSize, '-') + "--><DECLAR/>",
       kNotDeclaration},
      {"a head cut right after the element's name",
       "<!--" + std::string(kJudgedHeadSize - 14, ' ') + "--><DECLAR/>",
       kNotDeclaration},
  };
  for (const auto& k : kept) {
    Check({k.what,
           {"rep.dbf", "notes.txt"},
           nullptr,
           "C:\\work\\notes.txt",
           k.reason},
          k.bytes);
  }
  // A file that cannot be read cannot be told to be a declaration.
  Check({"an unreadable file",
         {"rep.dbf", "out.xml"},
         [](FakePlatform& p) { p.locked["out.xml"] = ReadStatus::kCannotOpen; },
         "C:\\work\\out.xml",
         kUnreadable});
}

// What the path holds is judged again at the replace: whatever came there
// while the declaration was made is refused as it would have been at the
// start, or as changed where a declaration or an empty file took the place
// of what the run judged.
TEST_F(SaveFailureTest, RefusesWhatCameToThePathMeanwhile) {
  const char kChanged[] =
      "Пока создавалась декларация, по этому пути появился другой файл или "
      "файл был изменен. Он оставлен как есть: проверьте, что это за файл, и "
      "запустите программу снова.";
  const SaveFailureCase cases[] = {
      {"a declaration written over in place with a table",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.before_replace = [&p] { p.files["out.xml"] = p.files["rep.dbf"]; };
       },
       "C:\\work\\out.xml",
       kDbfTable},
      {"a declaration written over in place with a text",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.before_replace = [&p] { p.files["out.xml"] = "notes"; };
       },
       "C:\\work\\out.xml",
       kNotDeclaration},
      {"a declaration replaced by another file that is a declaration too",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.before_replace = [&p] { p.AddFile("out.xml", kOldDeclaration); };
       },
       "C:\\work\\out.xml",
       kChanged},
      {"a declaration gone right before the replace",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         // The save looks at the name to judge it again, then once more
         // right before the replace.
         p.before_replace = [&p, looks = 0]() mutable {
           if (++looks == 2)
             p.files.erase("out.xml");
         };
       },
       "C:\\work\\out.xml",
       kChanged},
      {"a declaration replaced by an empty file",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.before_replace = [&p] { p.AddFile("out.xml", ""); };
       },
       "C:\\work\\out.xml",
       kChanged},
      {"a new path that got a text",
       {"rep.dbf", "new.xml"},
       [](FakePlatform& p) {
         p.before_replace = [&p] { p.AddFile("new.xml", "notes"); };
       },
       "C:\\work\\new.xml",
       kNotDeclaration},
      {"a new path that got a declaration",
       {"rep.dbf", "new.xml"},
       [](FakePlatform& p) {
         p.before_replace = [&p] { p.AddFile("new.xml", kOldDeclaration); };
       },
       "C:\\work\\new.xml",
       kChanged},
      {"a new path that got a folder",
       {"rep.dbf", "new"},
       [](FakePlatform& p) {
         p.before_replace = [&p] { p.folders.insert("new"); };
       },
       "C:\\work\\new",
       "По этому пути находится папка или устройство, а не файл."},
      {"a declaration that became unreadable",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.before_replace = [&p] {
           p.locked["out.xml"] = ReadStatus::kNoPermission;
         };
       },
       "C:\\work\\out.xml",
       kUnreadable},
  };
  for (const SaveFailureCase& c : cases)
    Check(c);
}

TEST_F(RunTest, ReplacesWhatIsStillADeclarationAtTheReplace) {
  // Rewritten in place, still a declaration: the same file, replaced.
  platform_.AddFile("out.xml", kOldDeclaration);
  platform_.before_replace = [this] {
    platform_.files["out.xml"] = "<DECLAR>rewritten</DECLAR>";
  };
  EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
  EXPECT_EQ(platform_.files["out.xml"].rfind("<?xml", 0), 0u);
  // Gone meanwhile: nothing is lost by a new file there.
  platform_.before_replace = [this] { platform_.files.erase("out.xml"); };
  EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
  EXPECT_EQ(platform_.files["out.xml"].rfind("<?xml", 0), 0u);
  EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(RunTest, ReplacesADeclarationOrAnEmptyFile) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a declaration", kOldDeclaration},
      {"an empty file", ""},
      {"a declaration after a byte-order mark and blank lines",
       "\xEF\xBB\xBF\r\n \t\n<DECLAR/>"},
      {"a declaration without the XML declaration line",
       "<DECLAR xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"},
      {"a declaration after a byte-order mark, a comment and an instruction",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- 1ДФ <Workbook> -->\r\n"
       "<?xml-stylesheet href=\"1df.xsl\"?>\t<DECLAR>\r\n</DECLAR>\r\n"},
      {"a declaration whose first element ends the bytes read",
       "<!--" + std::string(kJudgedHeadSize - 15, ' ') + "--><DECLAR/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform_.AddFile("out.xml", c.bytes);
    platform_.outputs_replacing.clear();
    EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
    EXPECT_EQ(platform_.files["out.xml"].rfind("<?xml", 0), 0u);
    EXPECT_TRUE(platform_.boxes.empty());
    // Made for the user alone until it takes the old file's permissions.
    EXPECT_EQ(platform_.outputs_replacing, std::vector<bool>{true});
  }
  // A new path gets a file as any other new file there.
  platform_.outputs_replacing.clear();
  EXPECT_EQ(RunWith({"rep.dbf", "new.xml"}), 0);
  EXPECT_EQ(platform_.outputs_replacing, std::vector<bool>{false});
}

TEST_F(SaveFailureTest, ShowsWhyTheDeclarationCouldNotBeSaved) {
  const SaveFailureCase cases[] = {
      {"missing folder",
       {"rep.dbf", "missing\\out.xml"},
       [](FakePlatform&) {},
       "C:\\work\\missing\\out.xml",
       "Папка не существует."},
      {"missing default folder",
       {"rep.dbf"},
       [](FakePlatform& p) { p.folders.erase("C:\\opz\\xml"); },
       "C:\\opz\\xml\\2024_03_05_090502.xml",
       "Папка не существует."},
      {"a folder the user may not write in",
       {"rep.dbf"},
       [](FakePlatform& p) { p.closed_folders.insert("C:\\opz\\xml"); },
       "C:\\opz\\xml\\2024_03_05_090502.xml",
       "Нет прав на запись."},
      {"the path names a folder",
       {"rep.dbf", "C:\\opz\\xml"},
       [](FakePlatform& p) { p.folders.insert("C:\\opz"); },
       "C:\\opz\\xml",
       "По этому пути находится папка или устройство, а не файл."},
      {"disk full",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.space_left = 10; },
       "C:\\work\\out.xml",
       "Нет места на диске."},
      {"disk full on the default path",
       {"rep.dbf"},
       [](FakePlatform& p) { p.space_left = 10; },
       "C:\\opz\\xml\\2024_03_05_090502.xml",
       "Нет места на диске."},
      {"read-only file",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.read_only.insert("out.xml"); },
       "C:\\work\\out.xml",
       "Файл только для чтения."},
      {"read-only file, root running",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.root = true;
         p.read_only.insert("out.xml");
       },
       "C:\\work\\out.xml",
       "Файл только для чтения."},
      {"an empty path",
       {"rep.dbf", ""},
       [](FakePlatform&) {},
       "",
       "Путь к файлу декларации пуст: вторым аргументом передана пустая "
       "строка."},
      {"a file mounted on the path",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.mount_points.insert("out.xml"); },
       "C:\\work\\out.xml",
       "По этому пути подключен другой файл или диск (точка монтирования): "
       "заменить его нельзя."},
      {"file open in another program",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.in_use.insert("out.xml"); },
       "C:\\work\\out.xml",
       "Файл открыт в другой программе."},
      {"access list that cannot be handed on",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.acls["out.xml"] = "user:1002:rw-";
         p.acl_not_kept.insert("out.xml");
       },
       "C:\\work\\out.xml",
       "Не могу перенести права доступа к файлу."},
      {"a link another user planted",
       {"rep.dbf", "C:\\tmp\\decl.xml"},
       [](FakePlatform& p) {
         p.links["C:\\tmp\\decl.xml"] = "thesis.txt";
         p.planted_links.insert("C:\\tmp\\decl.xml");
         p.AddFile("thesis.txt", "mine");
       },
       "C:\\tmp\\decl.xml",
       "Путь ведет через символическую ссылку другого пользователя в общей "
       "папке."},
      {"a clock the system cannot make a local date",
       {"rep.dbf"},
       [](FakePlatform& p) { p.clock_fails = true; },
       "C:\\opz\\xml",
       "Часы компьютера показывают недопустимую дату."},
      {"a clock the system cannot make a local date, a path named",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.clock_fails = true; },
       "C:\\work\\out.xml",
       "Часы компьютера показывают недопустимую дату."},
      {"links in a loop",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.links["out.xml"] = "loop.xml";
         p.links["loop.xml"] = "out.xml";
       },
       "C:\\work\\out.xml",
       "Символические ссылки в пути замыкаются в круг."},
      {"out of memory reading OPZ's settings",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.memory_runs_out_reading = kSettingsPath; },
       "C:\\work\\out.xml",
       "Недостаточно памяти."},
      {"out of memory making the rows table",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.memory_left_writing = 0; },
       "C:\\work\\out.xml",
       "Недостаточно памяти."},
  };
  for (const SaveFailureCase& c : cases)
    Check(c);
}

TEST_F(RunTest, DefaultPathNeverReplacesAFile) {
  // Earlier runs of the same seconds hold their names, something else holds
  // the next one as a folder: the declaration takes the first free second.
  platform_.AddFile("C:\\opz\\xml\\2024_03_05_090502.xml", "first run");
  platform_.AddFile("C:\\opz\\xml\\2024_03_05_090503.xml", "second run");
  platform_.folders.insert("C:\\opz\\xml\\2024_03_05_090504.xml");
  // Windows takes a name in other letter case for the same name.
  platform_.AddFile("C:\\opz\\xml\\2024_03_05_090505.XML", "other case");
  EXPECT_EQ(RunWith({"rep.dbf"}), 0);
  EXPECT_EQ(platform_.files["C:\\opz\\xml\\2024_03_05_090502.xml"],
            "first run");
  EXPECT_EQ(platform_.files["C:\\opz\\xml\\2024_03_05_090503.xml"],
            "second run");
  EXPECT_EQ(
      platform_.files["C:\\opz\\xml\\2024_03_05_090506.xml"].rfind("<?xml", 0),
      0u);
  EXPECT_EQ(platform_.open_outputs, 0);
  // The clock was read once: the seconds after it are counted.
  EXPECT_EQ(platform_.clock_reads, 1);
}

TEST_F(RunTest, NamedPathHandsOnWhatItMayOfTheFileItReplaces) {
  const struct {
    const char* what;
    bool owner_kept;
    bool group_kept;
    bool root;
    unsigned expected_mode;
  } cases[] = {
      {"owner and group handed on", true, true, false, 0640},
      {"group not handed on: it loses its access", true, false, false, 0600},
      {"root hands both on", false, false, true, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform_.AddFile("out.xml", kOldDeclaration);
    platform_.modes["out.xml"] = 0640;
    platform_.acls["out.xml"] = "user:1002:rw-";
    platform_.owner_kept = c.owner_kept;
    platform_.group_kept = c.group_kept;
    platform_.root = c.root;
    EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
    EXPECT_EQ(platform_.files["out.xml"].rfind("<?xml", 0), 0u);
    EXPECT_EQ(platform_.modes["out.xml"], c.expected_mode);
    EXPECT_EQ(platform_.acls["out.xml"], "user:1002:rw-");
  }
  // A new file in another folder (one the user may write but not read is
  // checked on the real system).
  platform_.folders.insert("drop");
  EXPECT_EQ(RunWith({"rep.dbf", "drop\\decl.xml"}), 0);
  EXPECT_TRUE(platform_.files.count("drop\\decl.xml"));
  EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(RunTest, NamedLinkLeadsToTheFileItPointsTo) {
  platform_.folders.insert("real");
  platform_.AddFile("real\\decl.xml", kOldDeclaration);
  platform_.links["out.xml"] = "link2.xml";
  platform_.links["link2.xml"] = "real\\decl.xml";
  platform_.links["new.xml"] = "real\\new.xml";
  for (const char* output : {"out.xml", "new.xml"}) {
    EXPECT_EQ(RunWith({"rep.dbf", output}), 0) << output;
    EXPECT_TRUE(platform_.links.count(output)) << output;
    EXPECT_FALSE(platform_.files.count(output)) << output;
  }
  EXPECT_EQ(platform_.files["real\\decl.xml"].rfind("<?xml", 0), 0u);
  EXPECT_EQ(platform_.files["real\\new.xml"].rfind("<?xml", 0), 0u);
  EXPECT_EQ(platform_.open_outputs, 0);
}

TEST_F(RunTest, NewFileTakesWhatItsFolderGivesAReplacedOneKeepsItsOwn) {
  // Folders with a default access list: new files there get the mode bits
  // and the list the system derives from it, never the umask's 0644.
  const FakePlatform::NewFilePermissions given = {0600, "user:1002:rw-"};
  platform_.default_acls["C:\\opz\\xml"] = given;
  platform_.folders.insert("shared");
  platform_.default_acls["shared"] = given;
  platform_.AddFile("shared\\old.xml", kOldDeclaration);
  platform_.modes["shared\\old.xml"] = 0640;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"rep.dbf"},
        {"rep.dbf", "shared\\new.xml"},
        {"rep.dbf", "shared\\old.xml"}})
    EXPECT_EQ(RunWith(args), 0) << args.back();
  const std::string by_clock = "C:\\opz\\xml\\2024_03_05_090502.xml";
  for (const std::string& path : {by_clock, std::string("shared\\new.xml")}) {
    EXPECT_EQ(platform_.modes[path], given.mode) << path;
    EXPECT_EQ(platform_.acls[path], given.acl) << path;
  }
  EXPECT_EQ(platform_.modes["shared\\old.xml"], 0640u);
  EXPECT_FALSE(platform_.acls.count("shared\\old.xml"));
}

// A file of the program's own (an old declaration's backup, a temporary
// name) that another program holds past every wait stays: one more try is
// made at the end of the run, after the run's own box if it has one, and
// what still stays is named in a box of its own that says it may be
// deleted. The status is the run's: 0 where the declaration is in place.
TEST_F(RunTest, NamesTheFilesLeftByAnotherProgramsHold) {
  const std::string bak = "C:\\work\\.dekluno-0badf00d.bak";
  const std::string tmp = "C:\\work\\.dekluno-0badf00d.tmp";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> left;
    int status;
    std::vector<std::string> boxes;  // titles, then the left box's text
    std::string text;
  } cases[] = {
      {"saved, nothing left", {"rep.dbf", "out.xml"}, {}, 0, {}, ""},
      {"saved, the backup left",
       {"rep.dbf", "out.xml"},
       {bak},
       0,
       {"DEKLUNO 1.12"},
       "Не могу удалить служебный файл программы:\r\n" + bak +
           "\r\nОн открыт в другой программе (например, в антивирусе). "
           "Этот файл можно удалить."},
      {"saved, two files left",
       {"rep.dbf", "out.xml"},
       {bak, tmp},
       0,
       {"DEKLUNO 1.12"},
       "Не могу удалить служебные файлы программы:\r\n" + bak + "\r\n" + tmp +
           "\r\nОни открыты в другой программе (например, в антивирусе). "
           "Эти файлы можно удалить."},
      {"not saved: after the save's own box",
       {"rep.dbf", "missing\\out.xml"},
       {tmp},
       3,
       {"Ошибка", "DEKLUNO 1.12"},
       "Не могу удалить служебный файл программы:\r\n" + tmp +
           "\r\nОн открыт в другой программе (например, в антивирусе). "
           "Этот файл можно удалить."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform_ = FakePlatform();
    SetUp();
    platform_.AddFile("out.xml", kOldDeclaration);
    platform_.left_files = c.left;
    EXPECT_EQ(RunWith(c.args), c.status);
    if (c.status == 0) {
      EXPECT_EQ(platform_.files["out.xml"].rfind("<?xml", 0), 0u);
      EXPECT_EQ(platform_.told_saved,
                std::vector<std::string>{"C:\\work\\out.xml"});
    }
    // One more try, once the run's own box is read.
    const int run_boxes = c.status == 0 ? 0 : 1;
    EXPECT_EQ(platform_.boxes_before_left_tries, std::vector<int>{run_boxes});
    ASSERT_EQ(platform_.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i)
      EXPECT_EQ(platform_.boxes[i].title, c.boxes[i]);
    if (!c.text.empty()) {
      EXPECT_EQ(platform_.boxes.back().text, c.text);
      EXPECT_EQ(platform_.boxes.back().icon, BoxIcon::kInformation);
    }
  }
}

TEST_F(RunTest, BrokenErrorStreamLeavesTheStatusAsItIs) {
  platform_.error_stream_broken = true;
  EXPECT_EQ(RunWith({"rep.dbf", "missing\\out.xml"}), 3);
  EXPECT_EQ(RunWith({"missing.dbf", "out.xml"}), 1);
  EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
}

}  // namespace
