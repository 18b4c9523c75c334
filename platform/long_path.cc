#include "platform/long_path.h"

#include <vector>

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// True when `path` begins "\\", `mark`, "\", with either separator.
bool HasPrefix(std::wstring_view path, wchar_t mark) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
         path[2] == mark && IsSeparator(path[3]);
}

// The parts of `path` between separators, with "." and empty parts dropped
// and each ".." taking away the part before it; the first `fixed` parts (the
// share of a UNC path) are never taken away.
std::vector<std::wstring_view> ResolvedParts(std::wstring_view path,
                                             size_t fixed) {
  std::vector<std::wstring_view> parts;
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end]))
      ++end;
    std::wstring_view part = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    if (part.empty() || part == L".")
      continue;
    if (part == L"..") {
      if (parts.size() > fixed)
        parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

std::wstring ExtendedLengthPath(std::wstring_view full_path) {
  // The system takes these as they are.
  if (HasPrefix(full_path, L'?') || IsDevicePath(full_path))
    return std::wstring(full_path);
  std::wstring extended;
  std::vector<std::wstring_view> parts;
  if (full_path.size() >= 3 && IsAsciiLetter(full_path[0]) &&
      full_path[1] == L':' && IsSeparator(full_path[2])) {
    // "C:\...": the drive's root takes its separator even with no part
    // after it.
    extended =
        std::wstring(kExtendedPrefix) + std::wstring(full_path.substr(0, 2));
    parts = ResolvedParts(full_path.substr(3), 0);
    if (parts.empty())
      return extended + L'\\';
  } else if (full_path.size() >= 3 && IsSeparator(full_path[0]) &&
             IsSeparator(full_path[1]) && !IsSeparator(full_path[2])) {
    // "\\server\share\...": the server and the share are the root.
    extended = std::wstring(kExtendedUncPrefix);
    parts = ResolvedParts(full_path.substr(2), 2);
    if (parts.empty())
      return std::wstring(full_path);
    extended.append(parts.front());
    parts.erase(parts.begin());
  } else {
    return std::wstring(full_path);
  }
  for (std::wstring_view part : parts) {
    extended += L'\\';
    extended.append(part);
  }
  return extended;
}

bool IsDevicePath(std::wstring_view path) { return HasPrefix(path, L'.'); }

std::wstring OrdinaryPath(std::wstring_view path) {
  if (path.substr(0, kExtendedUncPrefix.size()) == kExtendedUncPrefix)
    return L"\\\\" + std::wstring(path.substr(kExtendedUncPrefix.size()));
  if (path.substr(0, kExtendedPrefix.size()) == kExtendedPrefix &&
      path.size() >= kExtendedPrefix.size() + 3 &&
      IsAsciiLetter(path[kExtendedPrefix.size()]) &&
      path[kExtendedPrefix.size() + 1] == L':' &&
      path[kExtendedPrefix.size() + 2] == L'\\')
    return std::wstring(path.substr(kExtendedPrefix.size()));
  return std::wstring(path);
}

bool NamesStream(std::wstring_view path) {
  const std::wstring ordinary = OrdinaryPath(path);
  std::wstring_view rest = ordinary;
  if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == L':') {
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    // The server and the share, whatever they hold.
    rest.remove_prefix(2);
    for (int part = 0; part < 2 && !rest.empty(); ++part) {
      size_t end = 0;
      while (end < rest.size() && !IsSeparator(rest[end]))
        ++end;
      rest.remove_prefix(end < rest.size() ? end + 1 : end);
    }
  }
  return rest.find(L':') != std::wstring_view::npos;
}
