#include "platform/windows_replace.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kAlreadyExists = 183;

// Where a ReplaceFileW call fails, in the order it does its work: the old
// file goes under the backup name, then the new file takes the name.
enum class FailAt {
  kNowhere,
  kBeforeBackup,  // both files keep their names
  kAfterBackup,   // the old file is under the backup name, the name is free
  kOldFileLost,   // the old file is gone, as without a backup name
};

// A folder of files in memory whose ReplaceFile fails where it is told to,
// and whose moves fail for the files it is told cannot be moved.
class FakeFolder : public ReplaceCalls {
 public:
  uint32_t ReplaceFile(const std::wstring& replaced,
                       const std::wstring& replacement,
                       const std::wstring& backup) override {
    if (!files.count(replaced) || !files.count(replacement))
      return kFileNotFound;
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
    if (unmovable.count(from))
      return kAccessDenied;
    files[to] = files[from];
    files.erase(from);
    return 0;
  }
  uint32_t Delete(const std::wstring& path) override {
    return files.erase(path) ? 0 : kFileNotFound;
  }
  bool Exists(const std::wstring& path) override {
    return files.count(path) > 0;
  }

  std::map<std::wstring, std::string> files;
  FailAt fail_at = FailAt::kNowhere;
  uint32_t replace_error = 0;
  std::set<std::wstring> unmovable;
};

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
        ReplaceKeepingOne(folder, kTarget, kNew, kBackup);
    EXPECT_EQ(outcome.error, c.expected_error) << c.what;
    EXPECT_EQ(outcome.kept, c.expected_kept) << c.what;
    EXPECT_EQ(folder.files, c.expected_files) << c.what;
  }
}

}  // namespace
