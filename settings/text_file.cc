#include "settings/text_file.h"

#include <string_view>

#include "text/cp1251.h"
#include "text/text.h"

namespace {
const char kCp1251Phrase[] = "encoding=\"windows-1251\"";
}  // namespace

bool LoadTextFile(Platform& platform, const std::string& path,
                  TStringList* list, ReadStatus* why) {
  // OPZ's files are read sharing them with nobody, so that a half-written
  // file is never taken.
  ByteBlock bytes;
  const ReadStatus status = platform.ReadFile(path, /*exclusive=*/true, &bytes);
  if (status != ReadStatus::kOk) {
    if (why)
      *why = status;
    return false;
  }
  std::string_view text = bytes.view();
  text = text.substr(0, text.find('\0'));
  if (FindText(text, kCp1251Phrase) > 0)
    list->SetText(text);
  else
    list->SetText(Utf8ToCp1251(text));
  return true;
}
