/*
 * Finds an element's text by plain search, one line at a time, without parsing XML.
 */
#include "settings/tag_value.h"

#include "text/text.h"

std::string TagValue(const TStringList& list, std::string_view key) {
  if (TrimText(key).empty())
    return std::string();
  std::string open;
  open.append("<").append(key).append(">");
  std::string close;
  close.append("</").append(key).append(">");
  for (int i = 0; i < list.Count(); ++i) {
    std::string line = TrimText(list.Strings(i));
    int f = FindText(line, open);
    if (f == 0)
      continue;
    int g = FindText(line, close);
    // Zero, meaning no closing tag, is caught here too.
    if (g <= f)
      continue;
    // With TIN holding 7, f is 1 and g is 7: six bytes are kept, then five deleted.
    std::string value = SubText(line, 1, g - 1);
    DeleteText(value, 1, f + static_cast<int>(open.size()) - 1);
    return value;
  }
  return std::string();
}
