#include "platform/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A folder name that takes a path past MAX_PATH (260) on its own.
const std::wstring kLongFolder(280, L'd');

TEST(LongPathTest, FullPathsTakeTheirExtendedForm) {
  const struct {
    const char* what;
    std::wstring full;
    std::wstring expected;
  } cases[] = {
      {"drive", L"C:\\Reports\\out.xml", L"\\\\?\\C:\\Reports\\out.xml"},
      {"drive's root", L"C:\\", L"\\\\?\\C:\\"},
      {"lower-case drive, forward slashes", L"d:/Reports/sub/out.xml",
       L"\\\\?\\d:\\Reports\\sub\\out.xml"},
      {"dot and dot-dot", L"C:\\a\\.\\b\\..\\out.xml",
       L"\\\\?\\C:\\a\\out.xml"},
      {"dot-dot never above the root", L"C:\\..\\..\\out.xml",
       L"\\\\?\\C:\\out.xml"},
      {"doubled and trailing separators", L"C:\\a\\\\b\\", L"\\\\?\\C:\\a\\b"},
      {"a name with dots in it stays", L"C:\\a\\..x\\...\\f.xml",
       L"\\\\?\\C:\\a\\..x\\...\\f.xml"},
      {"UNC", L"\\\\server\\share\\dir\\out.xml",
       L"\\\\?\\UNC\\server\\share\\dir\\out.xml"},
      {"UNC with forward slashes and dot-dot", L"//server/share/a/../out.xml",
       L"\\\\?\\UNC\\server\\share\\out.xml"},
      {"dot-dot never above the share", L"\\\\server\\share\\..\\..\\x",
       L"\\\\?\\UNC\\server\\share\\x"},
      {"Cyrillic", L"C:\\\u0417\u0432\u0456\u0442\u0438\\out.xml",
       L"\\\\?\\C:\\\u0417\u0432\u0456\u0442\u0438\\out.xml"},
      {"past MAX_PATH", L"C:\\" + kLongFolder + L"\\out.xml",
       L"\\\\?\\C:\\" + kLongFolder + L"\\out.xml"},
      {"already extended", L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
      {"already extended UNC", L"\\\\?\\UNC\\s\\sh\\x",
       L"\\\\?\\UNC\\s\\sh\\x"},
      {"device", L"\\\\.\\NUL", L"\\\\.\\NUL"},
      {"device, pipe", L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
      {"relative", L"out.xml", L"out.xml"},
      {"relative in a folder", L"a\\..\\b", L"a\\..\\b"},
      {"relative to a drive's current folder", L"C:out.xml", L"C:out.xml"},
      {"relative to the current drive", L"\\out.xml", L"\\out.xml"},
      {"empty", L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtendedLengthPath(c.full), c.expected) << c.what;
}

TEST(LongPathTest, DevicePathsAreToldApart) {
  EXPECT_TRUE(IsDevicePath(L"\\\\.\\NUL"));
  EXPECT_TRUE(IsDevicePath(L"//./pipe/name"));
  EXPECT_FALSE(IsDevicePath(L"\\\\?\\C:\\NUL"));
  EXPECT_FALSE(IsDevicePath(L"\\\\server\\share\\NUL"));
  EXPECT_FALSE(IsDevicePath(L"C:\\.\\NUL"));
}

TEST(LongPathTest, ExtendedPathsShowInTheirOrdinaryForm) {
  const struct {
    const char* what;
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {"drive", L"\\\\?\\C:\\Reports\\out.xml", L"C:\\Reports\\out.xml"},
      {"drive's root", L"\\\\?\\C:\\", L"C:\\"},
      {"UNC", L"\\\\?\\UNC\\server\\share\\a", L"\\\\server\\share\\a"},
      {"past MAX_PATH", L"\\\\?\\C:\\" + kLongFolder, L"C:\\" + kLongFolder},
      {"a volume without a drive letter", L"\\\\?\\Volume{0b1c}\\a",
       L"\\\\?\\Volume{0b1c}\\a"},
      {"device", L"\\\\.\\NUL", L"\\\\.\\NUL"},
      {"ordinary", L"C:\\a", L"C:\\a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrdinaryPath(c.path), c.expected) << c.what;
    // And back: the system is handed the very path it gave.
    EXPECT_EQ(ExtendedLengthPath(OrdinaryPath(c.path)),
              ExtendedLengthPath(c.path))
        << c.what;
  }
}

}  // namespace

// A ":" past the drive or the share names a stream of a file on NTFS (the
// report's own, for "report.dbf:s"), never a file of its own.
TEST(LongPathTest, StreamsAreToldApart) {
  const struct {
    std::wstring path;
    bool expected;
  } cases[] = {
      {L"C:\\Reports\\out.xml:s", true},
      {L"C:\\Reports\\report.dbf:s", true},
      {L"\\\\?\\C:\\Reports\\out.xml:s:$DATA", true},
      {L"\\\\server\\share\\out.xml:s", true},
      {L"\\\\?\\UNC\\server\\share\\a\\out.xml:s", true},
      {L"out.xml:s", true},
      {L"C:out.xml", false},
      {L"C:\\Reports\\out.xml", false},
      {L"\\\\?\\C:\\Reports\\out.xml", false},
      {L"\\\\server\\share\\out.xml", false},
      {L"\\\\?\\UNC\\server\\share\\out.xml", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NamesStream(c.path), c.expected)
        << std::string(c.path.begin(), c.path.end());
}
