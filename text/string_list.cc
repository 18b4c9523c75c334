/*
 * Cuts text into lines in one forward pass from break to break.
 */
#include "text/string_list.h"

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines_.emplace_back(text.substr(start));
      return;
    }
    lines_.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // LF CR stays two breaks, with an empty line between.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n')
      ++start;
  }
}
