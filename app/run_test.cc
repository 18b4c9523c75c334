#include "app/run.h"

#include <gtest/gtest.h>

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
    platform_.AddFile("rep.dbf", DbfBuilder()
                                     .Field("PERIOD", 'N', 1)
                                     .Field("RIK", 'N', 4)
                                     .Field("NP", 'N', 5)
                                     .Field("TIN", 'C', 10)
                                     .Record({"3", "2013", "1", "1234567890"})
                                     .Build());
  }

  int RunWith(std::vector<std::string> args) {
    args.insert(args.begin(), "dekluno.exe");
    return ::Run(args, platform_);
  }

  /// True when the report was read at all.
  bool ReportRead() const {
    for (const auto& read : platform_.reads)
      if (read.first == "rep.dbf")
        return true;
    return false;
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
  EXPECT_EQ(platform_.boxes[0].title, Utf8ToCp1251("Ошибка"));
  EXPECT_FALSE(platform_.files.count("out.xml"));
  EXPECT_FALSE(ReportRead());
  EXPECT_EQ(platform_.open_outputs, 0);
}

TEST_F(RunTest, ReportThatCannotBeOpenedGivesTheFatalBox) {
  std::string damaged = platform_.files["rep.dbf"];
  damaged.resize(40);
  platform_.AddFile("damaged.dbf", damaged);
  for (const char* report : {"missing.dbf", "damaged.dbf"}) {
    FakePlatform::Box expected{"Fatal error", "Can't open DBF file!",
                               BoxIcon::kError};
    platform_.boxes.clear();
    EXPECT_EQ(RunWith({report, "out.xml"}), 1) << report;
    ASSERT_EQ(platform_.boxes.size(), 1u) << report;
    EXPECT_EQ(platform_.boxes[0].title, expected.title);
    EXPECT_EQ(platform_.boxes[0].text, expected.text);
    EXPECT_EQ(platform_.boxes[0].icon, expected.icon);
    EXPECT_FALSE(platform_.files.count("out.xml"));
    EXPECT_EQ(platform_.open_outputs, 0);
  }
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

TEST_F(RunTest, DefaultPathIsNamedByTheClockAtSaveTime) {
  // The head and the totals read the clock first; the name takes the last
  // reading.
  platform_.clock = {LocalTime{2013, 7, 3, 23, 59, 59, 999},
                     LocalTime{2013, 7, 3, 23, 59, 59, 999},
                     LocalTime{2013, 7, 4, 0, 0, 1, 0}};
  EXPECT_EQ(RunWith({"rep.dbf"}), 0);
  EXPECT_TRUE(platform_.files.count("C:\\opz\\xml\\2013_07_04_000001.xml"));
}

TEST_F(RunTest, NeverWritesOverTheReport) {
  const std::string report = platform_.files["rep.dbf"];
  EXPECT_EQ(RunWith({"rep.dbf", "rep.dbf"}), 3);
  EXPECT_EQ(platform_.error_output, kAbnormalTermination);
  EXPECT_EQ(platform_.files["rep.dbf"], report);
  EXPECT_EQ(platform_.open_outputs, 0);
}

TEST_F(RunTest, FailedSaveLeavesNothingAndEndsAbnormally) {
  struct Case {
    const char* what;
    const char* output;
    long long space_left;
  } cases[] = {
      {"missing folder", "missing\\out.xml", -1},
      {"output names a folder", "C:\\opz\\xml", -1},
      {"disk full", "out.xml", 10},
  };
  for (const Case& c : cases) {
    FakePlatform& p = platform_;
    p.AddFile("out.xml", "old content");
    p.error_output.clear();
    p.space_left = c.space_left;
    EXPECT_EQ(RunWith({"rep.dbf", c.output}), 3) << c.what;
    EXPECT_EQ(p.error_output, kAbnormalTermination) << c.what;
    EXPECT_TRUE(p.boxes.empty()) << c.what;
    EXPECT_EQ(p.files["out.xml"], "old content") << c.what;
    EXPECT_EQ(p.open_outputs, 0) << c.what;
    EXPECT_FALSE(p.files.count(c.output) && std::string(c.output) != "out.xml")
        << c.what;
  }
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
  // The clock was read once for the name: the seconds after it are counted.
  EXPECT_EQ(platform_.clock_reads, 3);
}

TEST_F(RunTest, NamedPathKeepsThePermissionsOfTheFileItReplaces) {
  platform_.AddFile("out.xml", "old content");
  platform_.modes["out.xml"] = 0600;
  EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
  EXPECT_EQ(platform_.files["out.xml"].rfind("<?xml", 0), 0u);
  EXPECT_EQ(platform_.modes["out.xml"], 0600);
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

TEST_F(RunTest, SaveThatCannotBeCompletedEndsAbnormally) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    void (*arrange)(FakePlatform&);
  } cases[] = {
      {"a file the user may not write",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.read_only.insert("out.xml"); }},
      {"a link to the report",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) { p.links["out.xml"] = "rep.dbf"; }},
      {"links in a loop",
       {"rep.dbf", "out.xml"},
       [](FakePlatform& p) {
         p.links["out.xml"] = "loop.xml";
         p.links["loop.xml"] = "out.xml";
       }},
      {"a named path whose folder cannot be synced",
       {"rep.dbf", "new.xml"},
       [](FakePlatform& p) { p.folder_sync_fails = true; }},
      {"the default folder cannot be synced",
       {"rep.dbf"},
       [](FakePlatform& p) { p.folder_sync_fails = true; }},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    p.files = platform_.files;
    p.AddFile("out.xml", "old content");
    c.arrange(p);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "dekluno.exe");
    EXPECT_EQ(::Run(args, p), 3) << c.what;
    EXPECT_EQ(p.error_output, kAbnormalTermination) << c.what;
    EXPECT_TRUE(p.boxes.empty()) << c.what;
    EXPECT_EQ(p.files["out.xml"], "old content") << c.what;
    EXPECT_EQ(p.files["rep.dbf"], platform_.files["rep.dbf"]) << c.what;
    EXPECT_EQ(p.open_outputs, 0) << c.what;
  }
}

TEST_F(RunTest, BrokenErrorStreamLeavesTheStatusAsItIs) {
  platform_.error_stream_broken = true;
  EXPECT_EQ(RunWith({"rep.dbf", "missing\\out.xml"}), 3);
  EXPECT_EQ(RunWith({"missing.dbf", "out.xml"}), 1);
  EXPECT_EQ(RunWith({"rep.dbf", "out.xml"}), 0);
}

}  // namespace
