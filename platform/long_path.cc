#include "platform/long_path.h"

#include <algorithm>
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

// A volume named by its GUID, as the system names one without a drive
// letter: "Volume{0b1c...}".
constexpr std::wstring_view kVolumePrefix = L"Volume{";

// ASCII letters compared without regard to case; other characters as they are.
wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - 32 : c; }

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
      return false;
  return true;
}

// True when `path` begins with a drive and its root: "C:\".
bool StartsWithDrive(std::wstring_view path) {
  return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' &&
         IsSeparator(path[2]);
}

// The first part of `path`, up to its first separator.
std::wstring_view FirstPart(std::wstring_view path) {
  size_t end = 0;
  while (end < path.size() && !IsSeparator(path[end]))
    ++end;
  return path.substr(0, end);
}

// The last part of `path`, after its last separator or its drive ("C:x").
std::wstring_view LastPart(std::wstring_view path) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1]))
    --start;
  if (start == 0 && path.size() >= 2 && IsAsciiLetter(path[0]) &&
      path[1] == L':')
    start = 2;
  return path.substr(start);
}

// True when `name`, the last part of a path, is a name the system keeps for
// a device in every folder: "NUL", "con.txt", "COM1 .xml", "lpt\u00B9"; what
// follows the first "." or ":", and blanks before it, make no difference.
bool IsReservedName(std::wstring_view name) {
  name = name.substr(0, std::min(name.find(L'.'), name.find(L':')));
  while (!name.empty() && name.back() == L' ')
    name.remove_suffix(1);
  for (std::wstring_view device :
       {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (EqualIgnoringCase(name, device))
      return true;
  // COM0 to COM9 and LPT0 to LPT9, the superscript digits 1 to 3 too.
  return name.size() == 4 &&
         (EqualIgnoringCase(name.substr(0, 3), L"COM") ||
          EqualIgnoringCase(name.substr(0, 3), L"LPT")) &&
         ((name[3] >= L'0' && name[3] <= L'9') || name[3] == L'\u00B9' ||
          name[3] == L'\u00B2' || name[3] == L'\u00B3');
}

// True when `rest`, what follows "\\?\", leads into a drive ("C:\") or a
// volume ("Volume{...}\"), where files lie.
bool LeadsIntoVolume(std::wstring_view rest) {
  if (StartsWithDrive(rest))
    return true;
  const std::wstring_view volume = FirstPart(rest);
  return volume.size() > kVolumePrefix.size() && volume.size() < rest.size() &&
         EqualIgnoringCase(volume.substr(0, kVolumePrefix.size()),
                           kVolumePrefix) &&
         volume.back() == L'}';
}

// The share's name in `unc`, what follows "\\" or "\\?\UNC\": "share" in
// "server\share\a".
std::wstring_view ShareOf(std::wstring_view unc) {
  unc.remove_prefix(FirstPart(unc).size());
  if (!unc.empty())
    unc.remove_prefix(1);
  return FirstPart(unc);
}

// The parts of `path` between separators, with "." and empty parts dropped
// and each ".." taking away the part before it; the first `fixed` parts (the
// share of a UNC path) are never taken away.
std::vector<std::wstring_view> ResolvedParts(std::wstring_view path,
                                             size_t fixed) {
  std::vector<std::wstring_view> parts;
  while (!path.empty()) {
    const std::wstring_view part = FirstPart(path);
    path.remove_prefix(std::min(part.size() + 1, path.size()));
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
  if (HasPrefix(full_path, L'?') || HasPrefix(full_path, L'.'))
    return std::wstring(full_path);
  std::wstring extended;
  std::vector<std::wstring_view> parts;
  if (StartsWithDrive(full_path)) {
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

bool IsDevicePath(std::wstring_view path) {
  if (HasPrefix(path, L'.'))
    return true;
  std::wstring_view share;
  if (HasPrefix(path, L'?')) {
    const std::wstring_view rest = path.substr(kExtendedPrefix.size());
    if (rest.size() > 4 && EqualIgnoringCase(rest.substr(0, 3), L"UNC") &&
        IsSeparator(rest[3]))
      share = ShareOf(rest.substr(4));
    else if (!LeadsIntoVolume(rest))
      return true;  // the rest of the system's namespace: pipes, ports...
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    share = ShareOf(path.substr(2));
  }
  return EqualIgnoringCase(share, L"pipe") ||
         EqualIgnoringCase(share, L"mailslot") ||
         IsReservedName(LastPart(path));
}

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
    for (int part = 0; part < 2 && !rest.empty(); ++part)
      rest.remove_prefix(std::min(FirstPart(rest).size() + 1, rest.size()));
  }
  return rest.find(L':') != std::wstring_view::npos;
}
