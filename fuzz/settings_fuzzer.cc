// Reads arbitrary settings and directory bytes as OPZ's two files: the first
// input byte says which files are missing or locked, then come the settings,
// the directory and a key of its own, cut at kFileSeparator.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "platform/fake_platform.h"
#include "settings/settings.h"
#include "settings/tag_value.h"
#include "settings/text_file.h"
#include "text/text.h"

namespace {

// A value that TagValue found stands between its tags on some trimmed line.
void CheckTagValue(const TStringList& list, const std::string& key) {
  const std::string value = TagValue(list, key);
  if (value.empty())
    return;
  const std::string element = "<" + key + ">" + value + "</" + key + ">";
  bool found = false;
  for (int i = 0; i < list.Count() && !found; ++i)
    found = FindText(TrimText(list.Strings(i)), element) > 0;
  Check(found, "a tag value that stands on no line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t flags = data[0];
  std::vector<std::string> parts = SplitInput(InputText(data + 1, size - 1), 3);
  const std::string& key = parts[2];

  FakePlatform platform;
  if (!(flags & 1))
    platform.AddFile(kSettingsPath, parts[0]);
  if (flags & 2)
    platform.locked[kSettingsPath] = ReadStatus::kInUse;
  if (!(flags & 4))
    platform.AddFile(kDirectoryPath, parts[1]);
  if (flags & 8)
    platform.locked[kDirectoryPath] = ReadStatus::kCannotOpen;

  // Each file alone, with the keys the settings use and the input's own.
  for (const char* path : {kSettingsPath, kDirectoryPath}) {
    TStringList list;
    list.Add("before");
    const bool loaded = LoadTextFile(platform, path, &list);
    Check(loaded || (list.Count() == 1 && list.Strings(0) == "before"),
          "a failed load changed the list");
    for (const char* k : {"C_STI", "TIN", "NAME", "NAME_STI", "C_STI_TIN"})
      CheckTagValue(list, k);
    CheckTagValue(list, key);
  }

  TStringList list;
  SettingsValues values;
  const SettingsProblem problem = ReadSettings(platform, &list, &values);
  const bool read = problem.kind == SettingsProblem::kNone;
  Check(platform.boxes.empty(), "the settings showed a box");
  Check(read || !SettingsProblemText(problem).empty(),
        "a failure without a text");
  Check(!read || list.Count() == 0, "the settings left lines in the list");
  Check(platform.open_outputs == 0 && platform.files.size() <= 2,
        "the settings wrote a file");
  if (!(flags & 1))
    Check(platform.files[kSettingsPath] == parts[0],
          "the settings changed a file");
  return 0;
}
