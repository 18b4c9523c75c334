#include "platform/real_platform.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class RealPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dekluno-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_EQ(platform_.ReadFile(path, false, &bytes), ReadStatus::kOk);
    return bytes;
  }
  size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder))
      ++n;
    return n;
  }

  std::string root_;
  RealPlatform platform_;
};

TEST_F(RealPlatformTest, MapsDrivePathMatchingPartsWithoutCase) {
  fs::create_directories(root_ + "/OPZ/XML");
  fs::create_directories(root_ + "/OPZ/spr");
  Write(root_ + "/OPZ/spr/Settings.xml", "x");

  struct Case {
    const char* windows;
    const char* expected;
  } cases[] = {
      {"C:\\opz\\xml\\", "/OPZ/XML"},
      {"C:\\opz\\xml\\2024_03_05_090502.xml", "/OPZ/XML/2024_03_05_090502.xml"},
      {"C:\\OPZ\\spr\\SETTINGS.XML", "/OPZ/spr/Settings.xml"},
      {"C:\\OPZ\\spr\\spr_sti.xml", "/OPZ/spr/spr_sti.xml"},
      {"C:\\missing\\dir\\f.xml", "/missing/dir/f.xml"},
      {"c:/opz/Xml", "/OPZ/XML"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapDrivePath(root_, c.windows), root_ + c.expected) << c.windows;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = ::getenv(name);
    had_ = old != nullptr;
    if (had_)
      old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST_F(RealPlatformTest, DriveCFollowsWinePrefix) {
  ScopedEnv home("HOME", "/home/clerk");
  {
    ScopedEnv prefix("WINEPREFIX", "/some/prefix");
    EXPECT_EQ(WineDriveC(), "/some/prefix/drive_c");
  }
  ScopedEnv prefix("WINEPREFIX", nullptr);
  EXPECT_EQ(WineDriveC(), "/home/clerk/.wine/drive_c");
}

TEST_F(RealPlatformTest, FolderOf) {
  EXPECT_EQ(platform_.FolderOf("out.xml"), ".");
  EXPECT_EQ(platform_.FolderOf("/out.xml"), "/");
  EXPECT_EQ(platform_.FolderOf("a/b/out.xml"), "a/b");
}

TEST_F(RealPlatformTest, ReadsWholeFilesAndTellsMissingFromUnreadable) {
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  Write(root_ + "/f.bin", bytes);
  EXPECT_EQ(Read(root_ + "/f.bin"), bytes);
  EXPECT_TRUE(platform_.FileExists(root_ + "/f.bin"));

  std::string untouched = "keep";
  EXPECT_EQ(platform_.ReadFile(root_ + "/none", false, &untouched), ReadStatus::kNotFound);
  EXPECT_EQ(platform_.ReadFile(root_, false, &untouched), ReadStatus::kCannotOpen);
  EXPECT_EQ(untouched, "keep");
  EXPECT_FALSE(platform_.FileExists(root_));
  EXPECT_FALSE(platform_.FileExists(root_ + "/none"));
}

TEST_F(RealPlatformTest, ReadsOnlyPlainFilesAndNeverWaitsOnAPipe) {
  std::string fifo = root_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string untouched = "keep";
  EXPECT_EQ(platform_.ReadFile(fifo, false, &untouched), ReadStatus::kCannotOpen);
  EXPECT_EQ(platform_.ReadFile("/dev/zero", false, &untouched), ReadStatus::kCannotOpen);
  EXPECT_EQ(untouched, "keep");
}

TEST_F(RealPlatformTest, SameFileFollowsLinksNotNames) {
  Write(root_ + "/a.dbf", "x");
  Write(root_ + "/b.dbf", "x");
  ASSERT_EQ(::link((root_ + "/a.dbf").c_str(), (root_ + "/hard.dbf").c_str()), 0);
  EXPECT_TRUE(platform_.SameFile(root_ + "/a.dbf", root_ + "/./a.dbf"));
  EXPECT_TRUE(platform_.SameFile(root_ + "/a.dbf", root_ + "/hard.dbf"));
  EXPECT_FALSE(platform_.SameFile(root_ + "/a.dbf", root_ + "/b.dbf"));
  EXPECT_FALSE(platform_.SameFile(root_ + "/a.dbf", root_ + "/none.dbf"));
}

TEST_F(RealPlatformTest, OutputAppearsOnlyOnCommitAndReplacesOldFile) {
  std::string path = root_ + "/out.xml";
  Write(path, "old");
  {
    auto out = platform_.CreateOutput(root_);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->Write("new "));
    ASSERT_TRUE(out->Write("content"));
    EXPECT_EQ(Read(path), "old");
    ASSERT_TRUE(out->Commit(path));
  }
  EXPECT_EQ(Read(path), "new content");
  EXPECT_EQ(EntriesIn(root_), 1u);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(RealPlatformTest, FailedOrAbandonedOutputLeavesNothing) {
  std::string path = root_ + "/out.xml";
  Write(path, "old");
  {
    auto out = platform_.CreateOutput(root_);
    ASSERT_TRUE(out);
    out->Write("partial");
  }
  fs::create_directory(root_ + "/dir.xml");
  {
    auto out = platform_.CreateOutput(root_);
    ASSERT_TRUE(out);
    out->Write("partial");
    EXPECT_FALSE(out->Commit(root_ + "/dir.xml"));
  }
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(EntriesIn(root_), 2u);
  EXPECT_EQ(platform_.CreateOutput(root_ + "/missing"), nullptr);
}

}  // namespace
