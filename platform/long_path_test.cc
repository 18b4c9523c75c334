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

// Opening a device is already an act: a pipe's server sees a client and
// hands it what it has for another, a port is taken. Every form reaches one,
// and only the forms into a drive, a volume or a share reach a file.
TEST(LongPathTest, DevicePathsAreToldApart) {
  const struct {
    std::wstring path;
    bool device;
  } cases[] = {
      // The device namespace, with either separator.
      {L"\\\\.\\NUL", true},
      {L"\\\\.\\pipe\\name", true},
      {L"\\\\.\\C:\\Reports\\report.dbf", true},
      {L"//./pipe/name", true},
      {L"\\\\?\\pipe\\name", true},
      {L"//?/pipe/name", true},
      {L"\\\\?\\NUL", true},
      {L"\\\\?\\COM1", true},
      {L"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\name", true},
      {L"\\\\?\\globalroot\\Device\\HarddiskVolume1\\report.dbf", true},
      {L"\\\\?\\PhysicalDrive0", true},
      {L"\\\\?\\C:", true},  // the volume itself, not its root folder
      {L"\\\\?\\Volume{0b1c}", true},
      {L"\\\\?\\", true},
      // A share's pipes and mailslots.
      {L"\\\\server\\pipe\\name", true},
      {L"\\\\localhost\\PIPE\\name", true},
      {L"//server/mailslot/name", true},
      {L"\\\\?\\UNC\\server\\pipe\\name", true},
      // A device's reserved name as the last part, in every form.
      {L"NUL", true},
      {L"nul", true},
      {L"nul.txt", true},
      {L"con", true},
      {L"C:\\x\\COM1", true},
      {L"com1.xml", true},
      {L"C:\\Reports\\aux.tar.gz", true},
      {L"C:\\Reports\\PRN .xml", true},
      {L"C:\\Reports\\NUL:", true},
      {L"C:\\Reports/lpt9", true},
      {L"LPT0", true},
      {L"COM\u00B9", true},
      {L"CONIN$", true},
      {L"conout$.txt", true},
      {L"C:nul", true},
      {L"\\\\?\\C:\\Reports\\nul.txt", true},
      {L"\\\\?\\UNC\\server\\share\\COM2.xml", true},
      {L"\\\\server\\share\\con", true},
      // Files.
      {L"C:\\Reports\\report.dbf", false},
      {L"d:/Reports/out.xml", false},
      {L"\\\\?\\C:\\Reports\\out.xml", false},
      {L"\\\\?\\c:/Reports/out.xml", false},
      {L"\\\\?\\C:\\", false},
      {L"\\\\?\\UNC\\server\\share\\out.xml", false},
      {L"\\\\?\\unc\\server\\share\\out.xml", false},
      {L"\\\\?\\Volume{0b1c}\\out.xml", false},
      {L"\\\\server\\share\\out.xml", false},
      {L"\\\\server\\pipes\\out.xml", false},
      {L"\\\\pipe\\share\\out.xml", false},
      {L"C:\\NUL\\out.xml", false},  // only the last part counts
      {L"C:\\Reports\\nul.txt\\", false},
      {L"C:\\Reports\\null.txt", false},
      {L"C:\\Reports\\console.xml", false},
      {L"C:\\Reports\\COM10.xml", false},
      {L"C:\\Reports\\COM.xml", false},
      {L"C:\\Reports\\x.nul", false},
      {L"out.xml", false},
      {L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsDevicePath(c.path), c.device)
        << std::string(c.path.begin(), c.path.end());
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
