#include "app/run.h"

#include <gtest/gtest.h>

#include <map>

#include "dbf/dbf_test_util.h"
#include "platform/fake_platform.h"
#include "settings/settings.h"
#include "text/cp1251.h"

namespace {

class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    platform_.AddFile(kSettingsPath,
                      "<C_STI>1628</C_STI>\n<TIN>34567890</TIN>\n");
    platform_.AddFile(kDirectoryPath,
                      "<C_STI>1628</C_STI>\n<NAME_STI>Inspection</NAME_STI>\n");
    platform_.AddFile(
        "rep.dbf",
        ReportFields().Record({"3", "2013", "1", "1234567890"}).Build());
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

TEST_F(RunTest, UsageWithoutArguments) {
  EXPECT_EQ(RunWith({}), 0);
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].title, "DEKLUNO 1.12");
  EXPECT_EQ(platform_.boxes[0].text,
            Utf8ToCp1251("Утилита формирования XML-файла с отчетом 1ДФ\r\n"
                         "по созданному ранее DBF-отчету.\r\n"
                         "Формат вызова:\r\n"
                         "   dekluno.exe rep.dbf rep.xml\r\n"));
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
       [](FakePlatform& p) { PutLe16(&p.files["rep.dbf"], 10, 8); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform_.AddFile("rep.dbf", table);
    platform_.locked.clear();
    platform_.boxes.clear();
    platform_.reads.clear();
    c.arrange(platform_);
    EXPECT_EQ(RunWith({c.report, "out.xml"}), 1);
    EXPECT_EQ(ReadWhole(c.report), !c.head_tells);
    ASSERT_EQ(platform_.boxes.size(), 1u);
    const FakePlatform::Box& box = platform_.boxes[0];
    EXPECT_EQ(box.title, "Fatal error");
    EXPECT_EQ(box.text, "Can't open DBF file!\r\nC:\\work\\" + c.report +
                            "\r\n" + c.reason);
    EXPECT_TRUE(box.utf8);
    EXPECT_EQ(box.icon, BoxIcon::kError);
    EXPECT_FALSE(platform_.files.count("out.xml"));
    EXPECT_EQ(platform_.open_outputs, 0);
  }
}

// A table that would give a declaration with wrong figures: one box that
// names the file and what is wrong, status 1, and no file made, not even a
// temporary one.
TEST_F(RunTest, ReportThatCannotMakeATrueDeclarationIsRefused) {
  const auto report = [](const char* np, const char* amount) {
    return ReportFields()
        .Record({"3", "2013", "1", "1234567890", "100", "100", "15", "15"})
        .Record({"3", "2013", np, "2345678901", "200", amount, "30", "30"})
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
    EXPECT_TRUE(box.utf8);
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
  platform_.AddFile("out.txt", "old content");
  EXPECT_EQ(RunWith({"rep.dbf", "out.txt", "extra", "more"}), 0);
  EXPECT_TRUE(platform_.boxes.empty());
  EXPECT_TRUE(platform_.error_output.empty());
  const std::string& saved = platform_.files["out.txt"];
  EXPECT_NE(saved, "old content");
  EXPECT_EQ(saved.rfind("<?xml", 0), 0u);
  EXPECT_EQ(platform_.files.size(), 4u);
  EXPECT_EQ(platform_.open_outputs, 0);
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
  const char* shown_path;  // the path the box names
  const char* reason;      // the box's last line (UTF-8)
};

class SaveFailureTest : public RunTest {
 protected:
  // Runs `c` on a fresh platform and checks the run failed as it should.
  void Check(const SaveFailureCase& c) {
    SCOPED_TRACE(c.what);
    platform_ = FakePlatform();
    SetUp();
    FakePlatform& p = platform_;
    p.AddFile("out.xml", "old content");
    c.arrange(p);
    const std::map<std::string, std::string> before = p.files;
    EXPECT_EQ(RunWith(c.args), 3);
    EXPECT_EQ(p.files, before);
    EXPECT_EQ(p.open_outputs, 0);
    EXPECT_EQ(p.error_output, kAbnormalTermination);
    ASSERT_EQ(p.boxes.size(), 1u);
    const FakePlatform::Box& box = p.boxes[0];
    EXPECT_TRUE(box.utf8);
    EXPECT_EQ(box.title, "Ошибка");
    EXPECT_EQ(box.text, std::string("Не могу сохранить декларацию:\r\n") +
                            c.shown_path + "\r\n" + c.reason);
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
      {"two reports dropped at once: the second is a table",
       {"rep.dbf", "second.dbf"},
       [](FakePlatform& p) { p.AddFile("second.dbf", p.files["rep.dbf"]); },
       "C:\\work\\second.dbf",
       "По этому пути находится таблица DBF."},
      {"OPZ's settings",
       {"rep.dbf", kSettingsPath},
       [](FakePlatform&) {},
       kSettingsPath,
       "По этому пути находится файл OPZ."},
      {"a link to OPZ's directory of inspections",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.links["out.xml"] = kDirectoryPath; },
       "C:\\work\\out.xml",
       "По этому пути находится файл OPZ."},
  };
  for (const SaveFailureCase& c : cases)
    Check(c);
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
      {"links in a loop",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.links["out.xml"] = "loop.xml";
         p.links["loop.xml"] = "out.xml";
       },
       "C:\\work\\out.xml",
       "Символические ссылки в пути замыкаются в круг."},
      {"out of memory reading the report",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.memory_runs_out_reading = true; },
       "C:\\work\\out.xml",
       "Недостаточно памяти."},
      // The rows table is made on two threads where the system gives a
      // second one: a failure on either ends both, and the run tells it.
      {"out of memory making the rows table on one thread",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.side_threads = false;
         p.memory_left_writing = 0;
       },
       "C:\\work\\out.xml",
       "Недостаточно памяти."},
      {"out of memory making the rows table on two threads",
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
  EXPECT_EQ(RunWith({"rep.dbf"}), 0);
  EXPECT_EQ(platform_.files["C:\\opz\\xml\\2024_03_05_090502.xml"],
            "first run");
  EXPECT_EQ(platform_.files["C:\\opz\\xml\\2024_03_05_090503.xml"],
            "second run");
  EXPECT_EQ(
      platform_.files["C:\\opz\\xml\\2024_03_05_090505.xml"].rfind("<?xml", 0),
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
    platform_.AddFile("out.xml", "old content");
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
  // A folder the user may write but not read takes the file all the same.
  platform_.folders.insert("drop");
  platform_.unreadable_folders.insert("drop");
  EXPECT_EQ(RunWith({"rep.dbf", "drop\\decl.xml"}), 0);
  EXPECT_TRUE(platform_.files.count("drop\\decl.xml"));
  EXPECT_TRUE(platform_.boxes.empty());
}

TEST_F(RunTest, NamedLinkLeadsToTheFileItPointsTo) {
  platform_.folders.insert("real");
  platform_.AddFile("real\\decl.xml", "old content");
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

TEST_F(RunTest, BrokenErrorStreamLeavesTheStatusAsItIs) {
  platform_.error_stream_broken = true;
  EXPECT_EQ(RunWith({"rep.dbf", "missing\\out.xml"}), 3);
  EXPECT_EQ(RunWith({"missing.dbf", "out.xml"}), 1);
  EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
}

}  // namespace
