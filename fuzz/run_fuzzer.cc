// Runs the whole conversion on arbitrary files: the first input byte chooses
// the output's situation, then come the settings, the directory and the
// report, cut at kFileSeparator. Whatever the bytes, the run must end with a
// complete declaration, one box, or the abnormal-termination message, and
// leave every input file as it was.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/run.h"
#include "fuzz/fuzz_util.h"
#include "platform/fake_platform.h"
#include "settings/settings.h"

namespace {

const char kDefaultFolder[] = "C:\\opz\\xml";
// The default name at the fake clock's time, and the next second's, which
// the declaration takes when an older one holds the first.
const char kDefaultOutput[] = "C:\\opz\\xml\\2024_03_05_090502.xml";
const char kNextDefaultOutput[] = "C:\\opz\\xml\\2024_03_05_090503.xml";
const char kNamedFolder[] = "out";
const char kNamedOutput[] = "out\\decl.xml";
const char kOldContent[] = "<DECLAR>an older declaration</DECLAR>";
const std::string kEnd = "</DECLAR>\r\n";

// The first input byte.
enum Flags {
  kDefaultPath = 1,    // no output path on the command line
  kFolderMissing = 2,  // the output's folder does not exist
  kDiskFull = 4,       // the disk takes (flags >> 4) * 256 bytes more
  kPathIsFolder = 8,   // the output path names a folder
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t flags = data[0];
  std::vector<std::string> parts = SplitInput(InputText(data + 1, size - 1), 3);

  FakePlatform platform;
  platform.AddFile(kSettingsPath, parts[0]);
  platform.AddFile(kDirectoryPath, parts[1]);
  platform.AddFile("rep.dbf", parts[2]);
  platform.folders.insert(kNamedFolder);
  std::string output = (flags & kDefaultPath) ? kDefaultOutput : kNamedOutput;
  if (flags & kFolderMissing)
    platform.folders.erase(platform.FolderOf(output));
  else
    platform.AddFile(output, kOldContent);
  if (flags & kPathIsFolder) {
    output = kDefaultFolder;
    platform.folders.insert(kDefaultFolder);
    platform.folders.insert(platform.FolderOf(kDefaultFolder));
  }
  if (flags & kDiskFull)
    platform.space_left = (flags >> 4) * 256;
  const std::map<std::string, std::string> before = platform.files;

  std::vector<std::string> args = {"dekluno.exe", "rep.dbf"};
  if (!(flags & kDefaultPath) || (flags & kPathIsFolder))
    args.push_back(output);
  const int status = Run(args, platform);
  // The default path never replaces a file; a named one does.
  const bool named = args.size() == 3;
  const std::string saved_at =
      named || !before.count(output) ? output : std::string(kNextDefaultOutput);

  Check(status == 0 || status == 1 || status == 3, "an unknown exit status");
  Check(platform.open_outputs == 0, "a temporary file was left");
  Check(platform.boxes.size() == (status == 0 ? 0u : 1u),
        "not one box for a failed run");
  if (status == 3)
    Check(platform.boxes[0].open_outputs == 0,
          "a failed save's box is not shown after its temporary file is gone");
  // A report refused (damaged, no report, unreadable) is refused before
  // any file is made.
  if (status == 1)
    Check(platform.boxes[0].open_outputs == 0,
          "a refused report's box came after a file was made");
  Check(platform.error_output == (status == 3 ? kAbnormalTermination : ""),
        "the standard error does not match the status");
  for (const auto& [path, contents] : before) {
    if (status == 0 && path == saved_at)
      continue;
    Check(platform.files.count(path) && platform.files[path] == contents,
          "an input file or the old output changed");
  }
  if (status == 0) {
    Check(platform.files.size() ==
              before.size() + (before.count(saved_at) ? 0 : 1),
          "the run wrote a file besides the declaration");
    const std::string& saved = platform.files[saved_at];
    Check(saved.rfind("<?xml", 0) == 0, "the declaration lacks its first line");
    Check(saved.size() >= kEnd.size() &&
              saved.compare(saved.size() - kEnd.size(), kEnd.size(), kEnd) == 0,
          "the declaration does not end with </DECLAR>");
    // Every line ends in CR LF, and no CR or LF stands anywhere else.
    for (size_t i = 0; i < saved.size(); ++i) {
      if (saved[i] == '\r')
        Check(i + 1 < saved.size() && saved[i + 1] == '\n',
              "a CR without its LF");
      else if (saved[i] == '\n')
        Check(i > 0 && saved[i - 1] == '\r', "an LF without its CR");
    }
  } else {
    Check(platform.files.size() == before.size(), "a failed run wrote a file");
  }
  return 0;
}
