#include "platform/windows_replace.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kAlreadyExists = 183;
constexpr uint32_t kSharing = kErrorSharingViolation;

// Where a ReplaceFileW call fails, in the order it does its work: the old
// file goes under the backup name, then the new file takes the name.
enum class FailAt {
  kNowhere,
  kBeforeBackup,  // both files keep their names
  kAfterBackup,   // the old file is under the backup name, the name is free
  kOldFileLost,   // the old file is gone, as without a backup name
};

// A folder of files in memory whose ReplaceFile fails where it is told to,
// whose moves fail for the files it is told cannot be moved, and whose files
// another program may hold open, sharing them with nobody, until the pauses
// add up to a time it is told. ReplaceFile, like ReplaceFileW, fails while
// either file is held.
class FakeFolder : public ReplaceCalls {
 public:
  uint32_t ReplaceFile(const std::wstring& replaced,
                       const std::wstring& replacement,
                       const std::wstring& backup) override {
    ++replace_tries;
    if (!files.count(replaced) || !files.count(replacement))
      return kFileNotFound;
    if (Held(replaced) || Held(replacement))
      return kSharing;
    if (files.count(backup))
      return kAlreadyExists;
    if (fail_at == FailAt::kBeforeBackup)
      return replace_error;
    files[backup] = files[replaced];
    files.erase(replaced);
    if (fail_at == FailAt::kAfterBackup)
      return replace_error;
    if (fail_at == FailAt::kOldFileLost) {
      files.erase(backup);
      return replace_error;
    }
    files[replaced] = files[replacement];
    files.erase(replacement);
    return 0;
  }
  uint32_t Move(const std::wstring& from, const std::wstring& to) override {
    if (!files.count(from))
      return kFileNotFound;
    if (files.count(to))
      return kAlreadyExists;
    if (Held(from))
      return kSharing;
    if (unmovable.count(from))
      return kAccessDenied;
    files[to] = files[from];
    files.erase(from);
    return 0;
  }
  uint32_t Delete(const std::wstring& path) override {
    if (Held(path))
      return kSharing;
    return files.erase(path) ? 0 : kFileNotFound;
  }
  bool Exists(const std::wstring& path) override {
    return files.count(path) > 0;
  }
  bool Held(const std::wstring& path) override {
    auto it = held_until.find(path);
    return files.count(path) && it != held_until.end() && waited < it->second;
  }
  void Pause(uint32_t milliseconds) override {
    pauses.push_back(milliseconds);
    waited += milliseconds;
  }

  std::map<std::wstring, std::string> files;
  FailAt fail_at = FailAt::kNowhere;
  uint32_t replace_error = 0;
  std::set<std::wstring> unmovable;
  // How long, in pauses, each held file is held.
  std::map<std::wstring, uint32_t> held_until;
  uint32_t waited = 0;
  std::vector<uint32_t> pauses;
  int replace_tries = 0;
};

// A judge of the file at the name that always lets it be replaced.
uint32_t Always() { return 0; }

const std::wstring kTarget = L"C:\\d\\out.xml";
const std::wstring kNew = L"C:\\d\\.dekluno-1.tmp";
const std::wstring kBackup = L"C:\\d\\.dekluno-1.bak";

TEST(WindowsReplaceTest, NoFailureLosesBothFiles) {
  using Files = std::map<std::wstring, std::string>;
  const struct {
    const char* what;
    FailAt fail_at;
    uint32_t replace_error;
    std::set<std::wstring> unmovable;
    uint32_t expected_error;
    Files expected_files;
    std::wstring expected_kept;
  } cases[] = {
      {"replaced: the backup goes",
       FailAt::kNowhere,
       0,
       {},
       0,
       {{kTarget, "new"}},
       L""},
      {"the old file cannot be removed: both as they were, the new one goes",
       FailAt::kBeforeBackup,
       kErrorUnableToRemoveReplaced,
       {},
       kErrorUnableToRemoveReplaced,
       {{kTarget, "old"}},
       L""},
      {"the new file cannot be moved: both as they were, the new one goes",
       FailAt::kBeforeBackup,
       kErrorUnableToMoveReplacement,
       {},
       kErrorUnableToMoveReplacement,
       {{kTarget, "old"}},
       L""},
      {"the old file under the backup name: the new one takes the free name",
       FailAt::kAfterBackup,
       kErrorUnableToMoveReplacement2,
       {},
       0,
       {{kTarget, "new"}},
       L""},
      {"the old file under the backup name and the new one stuck: the old "
       "one takes its name back",
       FailAt::kAfterBackup,
       kErrorUnableToMoveReplacement2,
       {kNew},
       kAccessDenied,
       {{kTarget, "old"}},
       L""},
      {"neither can take the name: the old file stays under the backup name",
       FailAt::kAfterBackup,
       kErrorUnableToMoveReplacement2,
       {kNew, kBackup},
       kAccessDenied,
       {{kBackup, "old"}},
       kBackup},
      {"an error no document lists, after the backup: as the old file under "
       "the backup name",
       FailAt::kAfterBackup,
       kAccessDenied,
       {},
       0,
       {{kTarget, "new"}},
       L""},
      {"the system lost the old file: the new one takes the name",
       FailAt::kOldFileLost,
       kErrorUnableToMoveReplacement,
       {},
       0,
       {{kTarget, "new"}},
       L""},
      {"the system lost the old file and the new one is stuck: it stays "
       "under its own name",
       FailAt::kOldFileLost,
       kErrorUnableToMoveReplacement,
       {kNew},
       kAccessDenied,
       {{kNew, "new"}},
       kNew},
  };
  for (const auto& c : cases) {
    FakeFolder folder;
    folder.files = {{kTarget, "old"}, {kNew, "new"}};
    folder.fail_at = c.fail_at;
    folder.replace_error = c.replace_error;
    folder.unmovable = c.unmovable;
    const ReplaceOutcome outcome =
        ReplaceKeepingOne(folder, kTarget, kNew, kBackup, Always);
    EXPECT_EQ(outcome.error, c.expected_error) << c.what;
    EXPECT_EQ(outcome.kept, c.expected_kept) << c.what;
    EXPECT_EQ(folder.files, c.expected_files) << c.what;
  }
}

// Another program (an antivirus, an indexer, a preview) that opened the new
// file just written, the old file or the old file's backup is waited for, by
// pauses each twice the last, about two seconds in all; the old file is
// judged again before each try. Where the wait is not enough, the failure
// says whose file was held, and the new file is removed once it can be; past
// a success, the backup that stays is named.
TEST(WindowsReplaceTest, WaitsForAProgramHoldingAFile) {
  using Files = std::map<std::wstring, std::string>;
  const std::vector<uint32_t> whole_wait = {10, 20, 40, 80, 160, 320, 640, 730};
  const struct {
    const char* what;
    std::map<std::wstring, uint32_t> held_until;
    int judged_good;       // tries the old file is still taken for
    bool check_opens_old;  // the judge opens the old file to write it
    uint32_t expected_error;
    bool expected_held;
    bool expected_refused;
    Files expected_files;
    std::wstring expected_left;
    std::vector<uint32_t> expected_pauses;
  } cases[] = {
      {"held a little: replaced once it is let go",
       {{kNew, 50}},
       100,
       true,
       0,
       false,
       false,
       {{kTarget, "new"}},
       L"",
       {10, 20, 40}},
      {"held past the wait: the holder is named, the new file removed after",
       {{kNew, 3000}},
       100,
       true,
       kSharing,
       true,
       false,
       {{kTarget, "old"}},
       L"",
       {10, 20, 40, 80, 160, 320, 640, 730, 10, 20, 40, 80, 160, 320, 640}},
      {"held past both waits: the new file is named as left",
       {{kNew, 10000}},
       100,
       true,
       kSharing,
       true,
       false,
       {{kTarget, "old"}, {kNew, "new"}},
       kNew,
       {10, 20, 40, 80, 160, 320, 640, 730, 10, 20, 40, 80, 160, 320, 640,
        730}},
      {"the old file held a little, as the judge finds it: replaced once "
       "it is let go",
       {{kTarget, 300}},
       100,
       true,
       0,
       false,
       false,
       {{kTarget, "new"}},
       L"",
       {10, 20, 40, 80, 160}},
      {"the old file held a little, as the replacement finds it: replaced "
       "once it is let go",
       {{kTarget, 300}},
       100,
       false,
       0,
       false,
       false,
       {{kTarget, "new"}},
       L"",
       {10, 20, 40, 80, 160}},
      {"the old file held past the wait, as the judge finds it: refused, "
       "and no word of the new file",
       {{kTarget, 10000}},
       100,
       true,
       0,
       false,
       true,
       {{kTarget, "old"}},
       L"",
       whole_wait},
      {"the old file held past the wait, as the replacement finds it: its "
       "failure, and no word of the new file",
       {{kTarget, 10000}},
       100,
       false,
       kSharing,
       false,
       false,
       {{kTarget, "old"}},
       L"",
       whole_wait},
      {"the backup held a little: removed once it is let go",
       {{kBackup, 300}},
       100,
       true,
       0,
       false,
       false,
       {{kTarget, "new"}},
       L"",
       {10, 20, 40, 80, 160}},
      {"the backup held past the wait: replaced, the backup named as left",
       {{kBackup, 10000}},
       100,
       true,
       0,
       false,
       false,
       {{kTarget, "new"}, {kBackup, "old"}},
       kBackup,
       whole_wait},
      {"the old file changed during the wait: refused, nothing replaced",
       {{kNew, 25}},
       2,
       true,
       0,
       false,
       true,
       {{kTarget, "old"}},
       L"",
       {10, 20}},
  };
  for (const auto& c : cases) {
    FakeFolder folder;
    folder.files = {{kTarget, "old"}, {kNew, "new"}};
    folder.held_until = c.held_until;
    int judged = 0;
    const ReplaceOutcome outcome =
        ReplaceKeepingOne(folder, kTarget, kNew, kBackup, [&]() -> uint32_t {
          if (judged++ >= c.judged_good)
            return kReplaceRefused;
          return c.check_opens_old && folder.Held(kTarget) ? kSharing : 0;
        });
    EXPECT_EQ(outcome.error, c.expected_error) << c.what;
    EXPECT_EQ(outcome.replacement_held, c.expected_held) << c.what;
    EXPECT_EQ(outcome.refused, c.expected_refused) << c.what;
    EXPECT_FALSE(outcome.security_not_handed_on) << c.what;
    EXPECT_EQ(outcome.left, c.expected_left) << c.what;
    EXPECT_EQ(folder.files, c.expected_files) << c.what;
    EXPECT_EQ(folder.pauses, c.expected_pauses) << c.what;
  }
  uint32_t sum = 0;
  for (uint32_t pause : whole_wait)
    sum += pause;
  EXPECT_EQ(sum, kHeldWaitMilliseconds);
}

// ReplaceFileW opens the new file asking WRITE_DAC, to hand on the old
// file's access list: where that is refused (a share that grants "Change"
// but not "Full control") though the old file could be opened for writing
// and removal, the failure says the security could not be handed on, not
// that the file may not be written; both files are as they were.
TEST(WindowsReplaceTest, RefusedSecurityIsToldApart) {
  FakeFolder folder;
  folder.files = {{kTarget, "old"}, {kNew, "new"}};
  folder.fail_at = FailAt::kBeforeBackup;
  folder.replace_error = kAccessDenied;
  const ReplaceOutcome outcome =
      ReplaceKeepingOne(folder, kTarget, kNew, kBackup, Always);
  EXPECT_EQ(outcome.error, kAccessDenied);
  EXPECT_TRUE(outcome.security_not_handed_on);
  EXPECT_FALSE(outcome.replacement_held);
  EXPECT_EQ(folder.replace_tries, 1);
  EXPECT_EQ(folder.files,
            (std::map<std::wstring, std::string>{{kTarget, "old"}}));
}

// The program's own file is removed once a program holding it lets go, if
// that is within the wait; a failure of another kind is not waited for.
TEST(WindowsReplaceTest, RemovesItsOwnFileOnceLetGo) {
  FakeFolder folder;
  folder.files = {{kNew, "new"}};
  folder.held_until = {{kNew, 1000}};
  EXPECT_EQ(RemoveOwnFile(folder, kNew), 0u);
  EXPECT_TRUE(folder.files.empty());
  EXPECT_EQ(RemoveOwnFile(folder, kNew), kFileNotFound);
  EXPECT_EQ(folder.pauses.size(), 7u);  // 1270 ms, none after the last
}

}  // namespace

// The new file keeps the attributes a user set on the old one, whatever the
// system carried over, and has the archive bit, which the old one may have
// lost to a backup: a backup that goes by it takes the new declaration.
TEST(WindowsReplaceTest, NewFileHasTheArchiveBit) {
  const struct {
    const char* what;
    uint32_t now, old, expected;
  } cases[] = {
      {"backed up: the bit is set again", kAttributeNormal, kAttributeNormal,
       kAttributeArchive},
      {"carried over without the bit", kAttributeHidden, kAttributeHidden,
       kAttributeHidden | kAttributeArchive},
      {"hidden and not indexed are kept", kAttributeArchive,
       kAttributeHidden | kAttributeNotContentIndexed,
       kAttributeArchive | kAttributeHidden | kAttributeNotContentIndexed},
      {"a system file stays one", kAttributeArchive,
       kAttributeSystem | kAttributeArchive,
       kAttributeSystem | kAttributeArchive},
      {"hidden on the new file but not on the old: no longer",
       kAttributeHidden | kAttributeArchive, kAttributeNormal,
       kAttributeArchive},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplacementAttributes(c.now, c.old), c.expected) << c.what;
}
