/*
 * Helpers that read output back for checking: one splits bytes at CR LF, reporting faults as test
 * failures but still returning the lines, the other takes one element's text by plain search.
 */
#include "testing/test.h"

#include <gtest/gtest.h>

std::vector<std::string> CrLfLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const size_t end = bytes.find("\r\n");
    const std::string_view line = bytes.substr(0, end);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos)
        << "a CR or LF inside the line: " << line;
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "the last line does not end in CR LF: " << line;
      lines.emplace_back(line);
      // There is no break left to remove, and npos + 2 would wrap round to 1.
      break;
    }
    lines.emplace_back(line);
    bytes.remove_prefix(end + 2);
  }
  return lines;
}

std::string ElementText(const std::vector<std::string>& lines,
                        std::string_view name) {
  std::string open = "<";
  open += name;
  std::string close = "</";
  close += name;
  close += '>';
  for (const std::string& line : lines) {
    const size_t start = line.find(open);
    if (start == std::string::npos)
      continue;
    const size_t after = start + open.size();
    // When C_STI is sought, a C_STI_TIN element also matches the opening text; the underscore
    // after it rules it out.
    if (after >= line.size() || (line[after] != '>' && line[after] != ' '))
      continue;
    const size_t text = line.find('>', after) + 1;
    const size_t end = line.find(close, text);
    if (end == std::string::npos)
      continue;
    return line.substr(text, end - text);
  }
  return "(no " + std::string(name) + ")";
}
