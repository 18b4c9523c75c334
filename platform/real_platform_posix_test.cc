#include "platform/real_platform.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

#include "app/save.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// A judge that lets any file be replaced, for the tests of the save itself.
SaveProblem TakeAny(std::string_view) { return SaveProblem::kNone; }

// A judge that takes only a file that begins "<DECLAR", or an empty one.
SaveProblem TakeDeclarations(std::string_view head) {
  return head.empty() || head.substr(0, 7) == "<DECLAR"
             ? SaveProblem::kNone
             : SaveProblem::kNotDeclaration;
}

// Which file is at `path` now, as the run's check records it; none where
// nothing is.
std::optional<FileId> IdAt(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev),
                static_cast<uint64_t>(st.st_ino)};
}

// Puts `out` at `path` as the run does: in the place of the file there
// now, as it is, judged by `judge`, or where none is, of none.
bool ReplaceFound(OutputFile& out, const std::string& path, SaveError* error,
                  TargetJudge judge = TakeAny) {
  const std::optional<FileId> id = IdAt(path);
  RealPlatform platform;
  *error = ReplaceJudged(platform, out, path, id ? &*id : nullptr, judge);
  return error->problem == SaveProblem::kNone;
}

// Signals whose default ends a process, sent from outside: Ctrl+C, kill,
// a closed terminal, Ctrl+\, the user's signals, timers, a CPU limit, a
// real-time signal.
std::vector<int> EndingSignals() {
  return {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
          SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
}

class RealPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    // A save earlier in this process holds the signals that end a run until
    // it exits; each test starts without them held.
    sigset_t ending;
    sigfillset(&ending);
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    char tmpl[] = "/tmp/dekluno-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& path) {
    ByteBlock bytes;
    EXPECT_EQ(platform_.ReadFile(path, false, &bytes), ReadStatus::kOk);
    return std::string(bytes.view());
  }
  int ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<int>(st.st_mode & 07777);
  }
  size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder))
      ++n;
    return n;
  }

  std::string root_;
  RealPlatform platform_;
  SaveError error_;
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
      {kSettingsPath, "/OPZ/spr/Settings.xml"},
      {kDirectoryPath, "/OPZ/spr/spr_sti.xml"},
      {"C:\\missing\\dir\\f.xml", "/missing/dir/f.xml"},
      {"c:/opz/Xml", "/OPZ/XML"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapDrivePath(root_, c.windows), root_ + c.expected) << c.windows;
}

// A declaration is named as programs under Wine see it: through the
// prefix's drive that holds it deepest (C: over Z:, the whole file system),
// through drive_c as C: where the prefix has no drive links, and not at all
// where no drive holds it.
TEST_F(RealPlatformTest, NamesAFileAsWineSeesIt) {
  const std::string prefix = root_ + "/prefix";
  const std::string other = root_ + "/other";
  fs::create_directories(prefix + "/drive_c/OPZ/XML");
  fs::create_directories(other + "/sub");
  Write(prefix + "/drive_c/OPZ/XML/a.xml", "x");
  Write(other + "/sub/b.xml", "x");
  Write(root_ + "/c.xml", "x");
  const std::string bare = root_ + "/bare";
  fs::create_directories(bare + "/drive_c");
  Write(bare + "/drive_c/d.xml", "x");
  fs::create_directories(prefix + "/dosdevices");
  fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
  fs::create_directory_symlink(other, prefix + "/dosdevices/d:");
  fs::create_directory_symlink("/", prefix + "/dosdevices/z:");
  fs::create_symlink("/dev/null", prefix + "/dosdevices/c::");

  std::string windows_root = root_;
  std::replace(windows_root.begin(), windows_root.end(), '/', '\\');
  struct Case {
    std::string prefix, path, expected;
  } cases[] = {
      {prefix, prefix + "/drive_c/OPZ/XML/a.xml", "C:\\OPZ\\XML\\a.xml"},
      {prefix, prefix + "/dosdevices/c:/OPZ/XML/../XML/a.xml",
       "C:\\OPZ\\XML\\a.xml"},
      {prefix, other + "/sub/b.xml", "D:\\sub\\b.xml"},
      {prefix, root_ + "/c.xml", "Z:" + windows_root + "\\c.xml"},
      {bare, bare + "/drive_c/d.xml", "C:\\d.xml"},
      {bare, root_ + "/c.xml", ""},
      {prefix, root_ + "/missing.xml", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowsPathInPrefix(c.prefix, c.path), c.expected) << c.path;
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

// The box of a missing OPZ file names the prefix looked in, and whether the
// variable named it, and how to name another for a start from a terminal
// and from the desktop.
TEST_F(RealPlatformTest, DriveCNoteNamesThePrefixLookedIn) {
  ScopedEnv home("HOME", "/home/clerk");
  {
    ScopedEnv prefix("WINEPREFIX", "/srv/opz prefix");
    const std::string note = platform_.DriveCNote();
    EXPECT_EQ(note.substr(0, note.find('\r')),
              "OPZ искали в префиксе Wine /srv/opz prefix (из переменной "
              "WINEPREFIX).");
  }
  ScopedEnv prefix("WINEPREFIX", nullptr);
  const std::string note = platform_.DriveCNote();
  EXPECT_EQ(note.substr(0, note.find('\r')),
            "OPZ искали в префиксе Wine /home/clerk/.wine (переменная "
            "WINEPREFIX не задана).");
  for (const char* how : {"WINEPREFIX=/путь/к/префиксу dekluno отчет.dbf",
                          "~/.config/environment.d/wine.conf", "~/.profile"})
    EXPECT_NE(note.find(how), std::string::npos) << how;
  EXPECT_NE(note.back(), '\n');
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

  ByteBlock untouched = ByteBlock::CopyOf("keep");
  EXPECT_EQ(platform_.ReadFile(root_ + "/none", false, &untouched),
            ReadStatus::kNotFound);
  // A file taken for a folder on the way.
  EXPECT_EQ(platform_.ReadFile(root_ + "/f.bin/none", false, &untouched),
            ReadStatus::kNotFound);
  EXPECT_EQ(platform_.ReadFile(root_, false, &untouched),
            ReadStatus::kNotAFile);
  // Root reads whatever the file's permissions say.
  ASSERT_EQ(::chmod((root_ + "/f.bin").c_str(), 0), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(platform_.ReadFile(root_ + "/f.bin", false, &untouched),
              ReadStatus::kNoPermission);
  }
  EXPECT_EQ(untouched.view(), "keep");
  EXPECT_FALSE(platform_.FileExists(root_));
  EXPECT_FALSE(platform_.FileExists(root_ + "/none"));
}

TEST_F(RealPlatformTest, ReadsLargeFilesWhole) {
  // Larger than any one read the system does at once.
  const size_t size = (size_t{9} << 20) + 13;
  std::string bytes(size, 'a');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7 + (i >> 16));
  Write(root_ + "/f.bin", bytes);
  ByteBlock read;
  EXPECT_EQ(platform_.ReadFile(root_ + "/f.bin", false, &read),
            ReadStatus::kOk);
  EXPECT_TRUE(read.view() == bytes);
}

TEST_F(RealPlatformTest, ReadsOnlyPlainFilesAndNeverWaitsOnAPipe) {
  std::string fifo = root_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ByteBlock untouched = ByteBlock::CopyOf("keep");
  EXPECT_EQ(platform_.ReadFile(fifo, false, &untouched), ReadStatus::kNotAFile);
  EXPECT_EQ(platform_.ReadFile("/dev/zero", false, &untouched),
            ReadStatus::kNotAFile);
  EXPECT_EQ(untouched.view(), "keep");
}

TEST_F(RealPlatformTest, SameFileFollowsLinksNotNames) {
  Write(root_ + "/a.dbf", "x");
  Write(root_ + "/b.dbf", "x");
  ASSERT_EQ(::link((root_ + "/a.dbf").c_str(), (root_ + "/hard.dbf").c_str()),
            0);
  EXPECT_TRUE(platform_.SameFile(root_ + "/a.dbf", root_ + "/./a.dbf"));
  EXPECT_TRUE(platform_.SameFile(root_ + "/a.dbf", root_ + "/hard.dbf"));
  EXPECT_FALSE(platform_.SameFile(root_ + "/a.dbf", root_ + "/b.dbf"));
  EXPECT_FALSE(platform_.SameFile(root_ + "/a.dbf", root_ + "/none.dbf"));
}

TEST_F(RealPlatformTest, OutputAppearsOnlyWhenPlacedAndReplacesOldFile) {
  std::string path = root_ + "/out.xml";
  Write(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  {
    auto out = platform_.CreateOutput(root_, false, &error_);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->Write("new "));
    ASSERT_TRUE(out->Write("content"));
    EXPECT_EQ(Read(path), "old");
    ASSERT_TRUE(ReplaceFound(*out, path, &error_));
  }
  EXPECT_EQ(Read(path), "new content");
  EXPECT_EQ(EntriesIn(root_), 1u);
  // The replaced file's permissions carry over.
  EXPECT_EQ(ModeOf(path), 0640);
}

// A large file is synced on the way by a thread of its own: every byte
// lands in order whether it replaces a file or takes a new name, and one
// abandoned while it syncs leaves nothing behind.
TEST_F(RealPlatformTest, LargeOutputSyncedOnTheWayLandsWhole) {
  // Stretches of varied length and content, some 40 MiB in all.
  std::string expected;
  std::vector<std::string> stretches;
  for (size_t i = 0; expected.size() < (size_t{40} << 20); ++i) {
    std::string stretch(100000 + (i * 7919) % 300000,
                        static_cast<char>('a' + i % 26));
    stretch.back() = '\n';
    expected += stretch;
    stretches.push_back(std::move(stretch));
  }
  const std::string replaced = root_ + "/out.xml";
  Write(replaced, "old");
  {
    auto out = platform_.CreateOutput(root_, false, &error_);
    ASSERT_TRUE(out);
    for (const std::string& stretch : stretches)
      ASSERT_TRUE(out->Write(stretch));
    ASSERT_TRUE(ReplaceFound(*out, replaced, &error_));
  }
  EXPECT_TRUE(Read(replaced) == expected);
  {
    auto out = platform_.CreateOutput(root_, false, &error_);
    ASSERT_TRUE(out);
    for (const std::string& stretch : stretches)
      ASSERT_TRUE(out->Write(stretch));
    ASSERT_EQ(out->PlaceIfFree(root_ + "/new.xml", &error_),
              PlaceResult::kPlaced);
  }
  EXPECT_TRUE(Read(root_ + "/new.xml") == expected);
  {
    auto out = platform_.CreateOutput(root_, false, &error_);
    ASSERT_TRUE(out);
    for (size_t i = 0; i < stretches.size() / 2; ++i)
      ASSERT_TRUE(out->Write(stretches[i]));
  }
  EXPECT_EQ(EntriesIn(root_), 2u);
}

TEST_F(RealPlatformTest, ReplacedFileKeepsOwnerAndGroup) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root may give a file to another user";
  std::string path = root_ + "/out.xml";
  Write(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  auto out = platform_.CreateOutput(root_, false, &error_);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("new"));
  ASSERT_TRUE(ReplaceFound(*out, path, &error_));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Runs `body` in a child process as the user `uid` with the group `gid` and
// no other groups when this one is root (root may write any file), as this
// user otherwise; returns its exit status, or -1 when it did not end
// normally.
int AsUser(const std::function<int()>& body, uid_t uid = 65534,
           gid_t gid = 65534) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
         ::setresuid(uid, uid, uid) != 0))
      ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// Replaces the file at `path` with `bytes` through `platform`; the problem
// that stopped it, kNone when it was saved.
SaveProblem SaveOver(RealPlatform& platform, const std::string& path,
                     const std::string& bytes) {
  SaveError error;
  auto out = platform.CreateOutput(platform.FolderOf(path), false, &error);
  if (!out)
    return error.problem;
  out->Write(bytes);
  return ReplaceFound(*out, path, &error) ? SaveProblem::kNone : error.problem;
}

// SaveOver as `uid` (see AsUser).
SaveProblem SaveOverAs(uid_t uid, gid_t gid, const std::string& path,
                       const std::string& bytes) {
  int status = AsUser(
      [&] {
        RealPlatform platform;
        return static_cast<int>(SaveOver(platform, path, bytes));
      },
      uid, gid);
  return status < 0 || status > static_cast<int>(SaveProblem::kSystem)
             ? SaveProblem::kSystem
             : static_cast<SaveProblem>(status);
}

TEST_F(RealPlatformTest, ReadOnlyOrForbiddenFileIsNotReplaced) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    int mode;
    bool as_root;  // run as this process's user, root or not
    SaveProblem expected;
  } cases[] = {
      {"no write bit, another user", 0444, false, SaveProblem::kReadOnly},
      {"no write bit, root too", 0444, true, SaveProblem::kReadOnly},
      {"owner's write bit only, another user", 0644, false,
       SaveProblem::kNoPermission},
  };
  ASSERT_EQ(::chmod(root_.c_str(), 0777), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.as_root && !root)
      continue;  // the file would be this user's own
    std::string path = root_ + "/out.xml";
    Write(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(c.as_root ? SaveOver(platform_, path, "new")
                        : SaveOverAs(65534, 65534, path, "new"),
              c.expected);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(ModeOf(path), c.mode);
    EXPECT_EQ(EntriesIn(root_), 1u);
  }
}

TEST_F(RealPlatformTest, GroupThatCannotBeHandedOnGetsNoAccess) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root may give a file to another user's group";
  // The file belongs to user 1000 and group 2000; user 1000, whose group is
  // 1000 and who is no member of 2000, replaces it.
  ASSERT_EQ(::chmod(root_.c_str(), 0777), 0);
  std::string path = root_ + "/out.xml";
  Write(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 1000, 2000), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(SaveOverAs(1000, 1000, path, "new"), SaveProblem::kNone);
  EXPECT_EQ(Read(path), "new");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1000u);
  EXPECT_EQ(st.st_gid, 1000u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The access list of the file at `path` as getfacl shows it, without the
// comment lines.
std::string AclOf(const std::string& path) {
  std::string command = "getfacl -cp '" + path + "' 2>/dev/null";
  std::string listing;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
      listing.append(buffer, n);
    ::pclose(pipe);
  }
  return listing;
}

bool SetAcl(const std::string& spec, const std::string& path) {
  return std::system(("setfacl " + spec + " '" + path + "'").c_str()) == 0;
}

TEST_F(RealPlatformTest, AccessListIsHandedOnOrTheFileIsKept) {
  if (::geteuid() != 0 || std::system("command -v setfacl >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setfacl (Debian's acl)";
  ASSERT_EQ(::chmod(root_.c_str(), 0777), 0);
  const std::string acl_file = root_ + "/acl.xml";
  Write(acl_file, "old");
  ASSERT_TRUE(SetAcl("-m u:1002:rw-,g::---,m::rw-", acl_file))
      << "the file system keeps no access lists";
  const std::string acl = AclOf(acl_file);
  ASSERT_NE(acl.find("user:1002:rw-"), std::string::npos) << acl;

  // Handed on whole where the owner and group are.
  EXPECT_EQ(SaveOver(platform_, acl_file, "new"), SaveProblem::kNone);
  EXPECT_EQ(Read(acl_file), "new");
  EXPECT_EQ(AclOf(acl_file), acl);

  // Where the group cannot be handed on, the list would speak of another
  // group: the file stays as it is.
  ASSERT_EQ(::chown(acl_file.c_str(), 1000, 2000), 0);
  const std::string kept = AclOf(acl_file);
  EXPECT_EQ(SaveOverAs(1000, 1000, acl_file, "newer"),
            SaveProblem::kAclNotKept);
  EXPECT_EQ(Read(acl_file), "new");
  EXPECT_EQ(AclOf(acl_file), kept);

  // A file without a list gets none from the folder's default list.
  const std::string plain = root_ + "/plain.xml";
  Write(plain, "old");
  ASSERT_EQ(::chmod(plain.c_str(), 0600), 0);
  ASSERT_TRUE(SetAcl("-d -m u:1002:rw-", root_));
  EXPECT_EQ(SaveOver(platform_, plain, "new"), SaveProblem::kNone);
  EXPECT_EQ(AclOf(plain).find("1002"), std::string::npos) << AclOf(plain);
  EXPECT_EQ(ModeOf(plain), 0600);
  EXPECT_EQ(EntriesIn(root_), 2u);
}

TEST_F(RealPlatformTest, LinkPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root may give a link to another user";
  // A folder like /tmp: sticky, everybody may write; it belongs to root.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  const std::string shared = root_ + "/shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  Write(root_ + "/thesis.txt", "mine");
  const struct {
    const char* what;
    uid_t link_owner;
    uid_t follower;
    bool followed;
  } cases[] = {
      {"another user's link", 1001, 1000, false},
      {"another user's link, root following", 1001, 0, false},
      {"the user's own link", 1000, 1000, true},
      {"the folder owner's link", 0, 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = shared + "/decl.xml";
    fs::remove(link);
    ASSERT_EQ(::symlink((root_ + "/thesis.txt").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    int status = AsUser(
        [&] {
          RealPlatform platform;
          std::string target;
          SaveError error;
          if (platform.FollowLinks(link, &target, &error))
            return target == root_ + "/thesis.txt" ? 1 : 2;
          return error.problem == SaveProblem::kUnsafeLink ? 0 : 3;
        },
        c.follower, c.follower);
    EXPECT_EQ(status, c.followed ? 1 : 0);
  }
  // Outside such a folder every link is followed, as the kernel does.
  const std::string own = root_ + "/link.xml";
  ASSERT_EQ(::symlink("thesis.txt", own.c_str()), 0);
  ASSERT_EQ(::lchown(own.c_str(), 1001, 1001), 0);
  std::string target;
  EXPECT_TRUE(platform_.FollowLinks(own, &target, &error_));
}

TEST_F(RealPlatformTest, FolderTheUserMayWriteButNotReadTakesTheFile) {
  // The folder cannot be opened to sync it; the save syncs through the file
  // and reports the success it is.
  ASSERT_EQ(::chmod(root_.c_str(), 0733), 0);
  int status = AsUser([&] {
    RealPlatform platform;
    SaveError error;
    auto out = platform.CreateOutput(root_, false, &error);
    if (!out || !out->Write("new"))
      return 2;
    if (out->PlaceIfFree(root_ + "/a.xml", &error) != PlaceResult::kPlaced)
      return 3;
    return SaveOver(platform, root_ + "/a.xml", "newer") == SaveProblem::kNone
               ? 0
               : 4;
  });
  ASSERT_EQ(::chmod(root_.c_str(), 0700), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read(root_ + "/a.xml"), "newer");
  EXPECT_EQ(EntriesIn(root_), 1u);
}

TEST_F(RealPlatformTest, FollowsLinksToTheFileTheyPointTo) {
  fs::create_directory(root_ + "/real");
  Write(root_ + "/real/decl.xml", "old");
  ASSERT_EQ(::symlink("real/decl.xml", (root_ + "/relative").c_str()), 0);
  ASSERT_EQ(
      ::symlink((root_ + "/relative").c_str(), (root_ + "/chain").c_str()), 0);
  ASSERT_EQ(::symlink("real/new.xml", (root_ + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b", (root_ + "/loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (root_ + "/loop-b").c_str()), 0);

  std::string target;
  ASSERT_TRUE(platform_.FollowLinks(root_ + "/chain", &target, &error_));
  EXPECT_TRUE(fs::equivalent(target, root_ + "/real/decl.xml")) << target;
  ASSERT_TRUE(platform_.FollowLinks(root_ + "/dangling", &target, &error_));
  EXPECT_EQ(fs::path(target).lexically_normal(),
            fs::path(root_ + "/real/new.xml"));
  ASSERT_TRUE(platform_.FollowLinks(root_ + "/plain.xml", &target, &error_));
  EXPECT_EQ(target, root_ + "/plain.xml");
  EXPECT_FALSE(platform_.FollowLinks(root_ + "/loop-a", &target, &error_));

  // Replacing what a link points to leaves the link in place.
  ASSERT_TRUE(platform_.FollowLinks(root_ + "/chain", &target, &error_));
  auto out = platform_.CreateOutput(platform_.FolderOf(target), false, &error_);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("new"));
  ASSERT_TRUE(ReplaceFound(*out, target, &error_));
  EXPECT_TRUE(fs::is_symlink(root_ + "/chain"));
  EXPECT_TRUE(fs::is_symlink(root_ + "/relative"));
  EXPECT_EQ(Read(root_ + "/real/decl.xml"), "new");
  EXPECT_EQ(EntriesIn(root_ + "/real"), 1u);
}

TEST_F(RealPlatformTest, NewNameIsNeverTakenFromAnotherFile) {
  Write(root_ + "/a.xml", "older");
  fs::create_directory(root_ + "/b.xml");
  ASSERT_EQ(::symlink("nowhere", (root_ + "/c.xml").c_str()), 0);
  auto first = platform_.CreateOutput(root_, false, &error_);
  auto second = platform_.CreateOutput(root_, false, &error_);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->Write("first"));
  ASSERT_TRUE(second->Write("second"));
  for (const char* taken : {"a.xml", "b.xml", "c.xml"})
    EXPECT_EQ(first->PlaceIfFree(root_ + "/" + taken, &error_),
              PlaceResult::kNameTaken)
        << taken;
  EXPECT_EQ(first->PlaceIfFree(root_ + "/d.xml", &error_),
            PlaceResult::kPlaced);
  // Two files after one name: the second finds it taken and waits.
  EXPECT_EQ(second->PlaceIfFree(root_ + "/d.xml", &error_),
            PlaceResult::kNameTaken);
  EXPECT_EQ(second->PlaceIfFree(root_ + "/e.xml", &error_),
            PlaceResult::kPlaced);
  EXPECT_EQ(Read(root_ + "/a.xml"), "older");
  EXPECT_EQ(Read(root_ + "/d.xml"), "first");
  EXPECT_EQ(Read(root_ + "/e.xml"), "second");
  EXPECT_TRUE(fs::is_symlink(root_ + "/c.xml"));
  EXPECT_EQ(EntriesIn(root_), 5u);
}

TEST_F(RealPlatformTest, FailedOrAbandonedOutputLeavesNothing) {
  std::string path = root_ + "/out.xml";
  Write(path, "old");
  {
    auto out = platform_.CreateOutput(root_, false, &error_);
    ASSERT_TRUE(out);
    out->Write("partial");
  }
  {
    auto out = platform_.CreateOutput(root_, false, &error_);
    ASSERT_TRUE(out);
    out->Write("partial");
    EXPECT_EQ(out->PlaceIfFree(root_ + "/a.xml", &error_),
              PlaceResult::kPlaced);
    // Placed once, the file has no temporary name left to give.
    EXPECT_EQ(out->PlaceIfFree(root_ + "/b.xml", &error_),
              PlaceResult::kFailed);
  }
  // Only a plain file is replaced: a folder, a pipe or a device stays.
  fs::create_directory(root_ + "/dir.xml");
  ASSERT_EQ(::mkfifo((root_ + "/pipe.xml").c_str(), 0666), 0);
  for (const char* kept : {"dir.xml", "pipe.xml"}) {
    auto out = platform_.CreateOutput(root_, false, &error_);
    ASSERT_TRUE(out);
    out->Write("partial");
    EXPECT_FALSE(ReplaceFound(*out, root_ + "/" + kept, &error_)) << kept;
  }
  EXPECT_TRUE(fs::is_directory(root_ + "/dir.xml"));
  EXPECT_TRUE(fs::is_fifo(root_ + "/pipe.xml"));
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(EntriesIn(root_), 4u);
  EXPECT_EQ(platform_.CreateOutput(root_ + "/missing", false, &error_),
            nullptr);
}

// Runs `body` in a child process; returns its wait status.
int InChild(const std::function<void()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child)
    return -1;
  return status;
}

// True when `signal_number`, raised with its default action, ends a process
// as itself here. Under a user-mode emulator some real-time signals are the
// emulator's own, and the program's cannot be delivered.
bool DeliveredAsItself(int signal_number) {
  const int status = InChild([&] {
    const struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    ::_exit(3);
  });
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

TEST_F(RealPlatformTest, SignalThatEndsTheRunRemovesTheTemporaryFile) {
  for (int signal_number : EndingSignals()) {
    if (!DeliveredAsItself(signal_number)) {
      std::cerr << "SKIP: signal " << signal_number
                << " cannot be delivered here (an emulator's own)\n";
      continue;
    }
    int status = InChild([&] {
      // Some of them dump core by default: not here.
      const struct rlimit no_core = {0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      RealPlatform platform;
      auto out = platform.CreateOutput(root_, false, &error_);
      if (!out || !out->Write("partial"))
        ::_exit(2);
      ::raise(signal_number);
      ::_exit(3);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "signal " << signal_number << ", status " << status;
    EXPECT_EQ(EntriesIn(root_), 0u) << "signal " << signal_number;
  }
}

TEST_F(RealPlatformTest, IgnoredSignalStaysIgnored) {
  // A run started with nohup, or in the background, ignores SIGHUP or
  // SIGINT; it goes on and saves.
  int status = InChild([&] {
    ::signal(SIGHUP, SIG_IGN);
    RealPlatform platform;
    auto out = platform.CreateOutput(root_, false, &error_);
    if (!out || !out->Write("whole"))
      ::_exit(2);
    ::raise(SIGHUP);
    ::_exit(out->PlaceIfFree(root_ + "/decl.xml", &error_) ==
                    PlaceResult::kPlaced
                ? 7
                : 4);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_EQ(Read(root_ + "/decl.xml"), "whole");
  EXPECT_EQ(EntriesIn(root_), 1u);
}

// The access list of the file at `path` as its bytes; empty for none.
std::string AccessAclBytes(const std::string& path) {
  char bytes[1024];
  const ssize_t n =
      ::getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
  return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
}

TEST_F(RealPlatformTest, NewFileHasWhatAnyNewFileInItsFolderHas) {
  // In each folder, under each umask, a declaration saved new (under the
  // clock's name, or at a path given) has the mode bits and access list that
  // a file open(..., 0666) makes there has: the umask's, or the folder's
  // default access list's.
  const bool acls = std::system("command -v setfacl >/dev/null") == 0;
  struct Case {
    const char* folder;
    const char* default_acl;  // setfacl's words; null for none
    mode_t umask;
  } cases[] = {
      {"plain", nullptr, 022},
      {"plain", nullptr, 027},
      {"owner-only", "-d -m u::rwx,g::---,o::---", 022},
      {"named-user", "-d -m u::rwx,u:1002:rw-,g::r-x,o::---", 0},
      {"named-user", "-d -m u::rwx,u:1002:rw-,g::r-x,o::---", 077},
  };
  const mode_t old_mask = ::umask(022);
  int checked_acls = 0;
  for (const Case& c : cases) {
    const std::string folder = root_ + "/" + c.folder;
    fs::create_directories(folder);
    if (c.default_acl && (!acls || !SetAcl(c.default_acl, folder)))
      continue;
    checked_acls += c.default_acl != nullptr;
    ::umask(c.umask);
    const std::string reference = folder + "/reference";
    const int fd = ::open(reference.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string trace = std::string(c.folder) + ", umask 0" +
                              std::to_string(c.umask / 8) +
                              std::to_string(c.umask % 8);

    auto by_name = platform_.CreateOutput(folder, false, &error_);
    auto at_path = platform_.CreateOutput(folder, false, &error_);
    ASSERT_TRUE(by_name && at_path);
    ASSERT_EQ(by_name->PlaceIfFree(folder + "/by-name.xml", &error_),
              PlaceResult::kPlaced);
    ASSERT_TRUE(ReplaceFound(*at_path, folder + "/at-path.xml", &error_));
    for (const char* name : {"by-name.xml", "at-path.xml"}) {
      const std::string path = folder + "/" + name;
      EXPECT_EQ(ModeOf(path), ModeOf(reference)) << trace << ", " << name;
      EXPECT_EQ(AccessAclBytes(path), AccessAclBytes(reference))
          << trace << ", " << name;
    }
    fs::remove(reference);
    fs::remove(folder + "/by-name.xml");
    fs::remove(folder + "/at-path.xml");
  }
  ::umask(old_mask);
  if (checked_acls == 0)
    GTEST_SKIP() << "default access lists not checked: no setfacl (Debian's "
                    "acl), or a file system without access lists";
}

TEST_F(RealPlatformTest, FileToReplaceAnotherIsTheUsersAloneUntilPlaced) {
  const std::string path = root_ + "/out.xml";
  Write(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const mode_t old_mask = ::umask(0);
  auto out = platform_.CreateOutput(root_, true, &error_);
  ::umask(old_mask);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("new"));
  for (const auto& entry : fs::directory_iterator(root_)) {
    if (entry.path().filename().string().rfind(".dekluno-", 0) == 0) {
      EXPECT_EQ(ModeOf(entry.path().string()), 0600);
    }
  }
  ASSERT_TRUE(ReplaceFound(*out, path, &error_));
  EXPECT_EQ(ModeOf(path), 0600);
  // Where the file to replace has gone meanwhile, the new one takes the
  // empty place and gets what the umask leaves.
  const std::string gone = root_ + "/gone.xml";
  Write(gone, "old");
  const FileId judged = *IdAt(gone);
  auto late = platform_.CreateOutput(root_, true, &error_);
  ASSERT_TRUE(late);
  fs::remove(gone);
  error_ = ReplaceJudged(platform_, *late, gone, &judged, TakeAny);
  ASSERT_EQ(error_.problem, SaveProblem::kNone);
  EXPECT_EQ(ModeOf(root_ + "/gone.xml"), 0666 & ~old_mask);
}

TEST_F(RealPlatformTest, SignalAfterTheRenameEndsNothing) {
  // Once the declaration has its name, a signal leaves the run to end as
  // the success it is.
  int n = 0;
  for (bool replace : {true, false}) {
    for (int signal_number : EndingSignals()) {
      const std::string name = "decl" + std::to_string(++n) + ".xml";
      const int status = InChild([&] {
        RealPlatform platform;
        auto out = platform.CreateOutput(root_, false, &error_);
        if (!out || !out->Write("whole"))
          ::_exit(2);
        const bool placed =
            replace ? ReplaceFound(*out, root_ + "/" + name, &error_)
                    : out->PlaceIfFree(root_ + "/" + name, &error_) ==
                          PlaceResult::kPlaced;
        if (!placed)
          ::_exit(4);
        ::raise(signal_number);
        ::_exit(7);
      });
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7)
          << (replace ? "replaced" : "new name") << ", signal " << signal_number
          << ", status " << status;
      EXPECT_EQ(Read(root_ + "/" + name), "whole");
    }
  }
  EXPECT_EQ(EntriesIn(root_), 2 * EndingSignals().size());
}

// The file at the path is judged again right before the rename: what came
// there after the run judged it (here: after the identity was taken) stays
// as it is, and the temporary file goes.
TEST_F(RealPlatformTest, WhatCameToThePathSinceItWasJudgedStays) {
  const std::string path = root_ + "/out.xml";
  const std::string other = root_ + "/other";
  struct Case {
    const char* what;
    bool judged_a_file;  // a declaration was there when the run judged it
    std::function<void()> change;
    SaveProblem problem;
  } cases[] = {
      {"a declaration written over in place", true,
       [&] { Write(path, "Зарплата"); }, SaveProblem::kNotDeclaration},
      {"a declaration renamed over by another", true,
       [&] {
         Write(other, "<DECLAR/>");
         fs::rename(other, path);
       },
       SaveProblem::kTargetChanged},
      {"a declaration replaced by a link to one", true,
       [&] {
         Write(other, "<DECLAR/>");
         fs::remove(path);
         fs::create_symlink(other, path);
       },
       SaveProblem::kTargetChanged},
      {"a declaration replaced by a pipe", true,
       [&] {
         fs::remove(path);
         ::mkfifo(path.c_str(), 0666);
       },
       SaveProblem::kNotAFile},
      {"nothing, then a text", false, [&] { Write(path, "notes"); },
       SaveProblem::kNotDeclaration},
      {"nothing, then an empty file", false, [&] { Write(path, ""); },
       SaveProblem::kTargetChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    fs::remove(other);
    FileId judged;
    if (c.judged_a_file) {
      Write(path, "<DECLAR>older</DECLAR>");
      judged = *IdAt(path);
    }
    auto out = platform_.CreateOutput(root_, c.judged_a_file, &error_);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->Write("<DECLAR>new</DECLAR>"));
    c.change();
    struct stat before;
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    error_ = SaveError();
    error_ =
        ReplaceJudged(platform_, *out, path,
                      c.judged_a_file ? &judged : nullptr, TakeDeclarations);
    EXPECT_EQ(error_.problem, c.problem);
    struct stat after;
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (S_ISREG(after.st_mode)) {
      EXPECT_NE(Read(path), "<DECLAR>new</DECLAR>");
    }
    out.reset();
    for (const auto& entry : fs::directory_iterator(root_))
      EXPECT_NE(entry.path().filename().string().rfind(".dekluno-", 0), 0u);
  }
  // Rewritten in place and still a declaration: the same file, replaced.
  fs::remove(path);
  Write(path, "<DECLAR>older</DECLAR>");
  const FileId judged = *IdAt(path);
  auto out = platform_.CreateOutput(root_, true, &error_);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("<DECLAR>new</DECLAR>"));
  Write(path, "<DECLAR>rewritten</DECLAR>");
  EXPECT_EQ(
      ReplaceJudged(platform_, *out, path, &judged, TakeDeclarations).problem,
      SaveProblem::kNone);
  EXPECT_EQ(Read(path), "<DECLAR>new</DECLAR>");
}

TEST_F(RealPlatformTest, FileMountedOnThePathIsToldAsSuch) {
  const std::string path = root_ + "/out.xml";
  const std::string mounted = root_ + "/mounted.xml";
  Write(path, "<DECLAR>older</DECLAR>");
  Write(mounted, "<DECLAR>elsewhere</DECLAR>");
  if (::mount(mounted.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount a file here (needs root): "
                 << std::strerror(errno);
  auto out = platform_.CreateOutput(root_, true, &error_);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("<DECLAR>new</DECLAR>"));
  EXPECT_FALSE(ReplaceFound(*out, path, &error_, TakeDeclarations));
  EXPECT_EQ(error_.problem, SaveProblem::kMountPoint);
  out.reset();
  EXPECT_EQ(Read(path), "<DECLAR>elsewhere</DECLAR>");
  ASSERT_EQ(::umount(path.c_str()), 0);
  EXPECT_EQ(Read(path), "<DECLAR>older</DECLAR>");
  EXPECT_EQ(EntriesIn(root_), 2u);
}

TEST_F(RealPlatformTest, NameTakenInOtherLetterCaseIsTaken) {
  // Windows, and OPZ under Wine, take these for one name.
  Write(root_ + "/2026_12_16_120000.XML", "older");
  auto out = platform_.CreateOutput(root_, false, &error_);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("new"));
  EXPECT_TRUE(platform_.NameTakenInAnyCase(root_ + "/2026_12_16_120000.xml"));
  EXPECT_FALSE(platform_.NameTakenInAnyCase(root_ + "/2026_12_16_120001.xml"));
  EXPECT_EQ(out->PlaceIfFree(root_ + "/2026_12_16_120001.xml", &error_),
            PlaceResult::kPlaced);
  EXPECT_EQ(Read(root_ + "/2026_12_16_120000.XML"), "older");
  EXPECT_EQ(Read(root_ + "/2026_12_16_120001.xml"), "new");
  EXPECT_EQ(EntriesIn(root_), 2u);
  // Cyrillic letters too.
  Write(root_ + "/ЗВІТ.XML", "older");
  EXPECT_TRUE(platform_.NameTakenInAnyCase(root_ + "/звіт.xml"));
}

TEST_F(RealPlatformTest, PathToWhatIsNoFileIsToldAsSuch) {
  fs::create_directory(root_ + "/dir.xml");
  ASSERT_EQ(::mkfifo((root_ + "/pipe.xml").c_str(), 0666), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = root_ + "/socket.xml";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address),
      0);
  ASSERT_EQ(::symlink("pipe.xml", (root_ + "/link-to-pipe.xml").c_str()), 0);
  ASSERT_EQ(::symlink("dir.xml", (root_ + "/link-to-dir.xml").c_str()), 0);
  // A pipe as standard output: /dev/stdout leads through /proc/self/fd/1 to
  // the link text "pipe:[…]", which names no file.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string pipe_by_fd =
      "/proc/self/fd/" + std::to_string(pipe_ends[1]);

  std::string target;
  for (const std::string& path :
       {root_ + "/dir.xml", root_ + "/pipe.xml", socket_path,
        root_ + "/link-to-pipe.xml", root_ + "/link-to-dir.xml", pipe_by_fd}) {
    error_ = SaveError();
    EXPECT_FALSE(platform_.FollowLinks(path, &target, &error_)) << path;
    EXPECT_EQ(error_.problem, SaveProblem::kNotAFile) << path;
  }
  // A file where a folder should be: no folder there.
  Write(root_ + "/file", "x");
  EXPECT_FALSE(
      platform_.FollowLinks(root_ + "/file/out.xml", &target, &error_));
  EXPECT_EQ(error_.problem, SaveProblem::kNoFolder);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  ::close(listener);
}

}  // namespace
