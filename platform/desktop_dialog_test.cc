#include "platform/desktop_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// A path holding every character a shell or markup would take for its own.
const char kHostilePath[] =
    "/home/u/\"q\" $(touch /tmp/pwned) `id` <b>&amp;\nx\\n.dbf";

struct DialogCase {
  const char* name;
  const char* desktop_start;
  const char* wayland_display;
  const char* display;
  std::set<std::string> installed;
  BoxIcon icon;
  const char* text;
  std::vector<std::string> expected;
};

TEST(DesktopDialogTest, ChoosesTheToolAndItsArguments) {
  const std::set<std::string> all = {"zenity", "kdialog", "xmessage"};
  const std::string hostile = kHostilePath;
  // clang-format off
  const DialogCase cases[] = {
      // name, DEKLUNO_DESKTOP, WAYLAND_DISPLAY, DISPLAY, the tools
      // installed, the icon, the text, the command expected.
      {"zenity first, error", "1", "", ":0", all, BoxIcon::kError, "a\nb\n",
       {"/bin/zenity", "--error", "--no-markup", "--title=T", "--text=a\nb"}},
      {"zenity, information", "1", "wayland-0", "", all, BoxIcon::kInformation,
       "usage\n",
       {"/bin/zenity", "--info", "--no-markup", "--title=T", "--text=usage"}},
      {"zenity takes a path as it is", "1", "", ":0", all, BoxIcon::kError,
       kHostilePath,
       {"/bin/zenity", "--error", "--no-markup", "--title=T",
        "--text=" + hostile}},
      {"kdialog without zenity", "1", "", ":0", {"kdialog", "xmessage"},
       BoxIcon::kError, "a  b\n c",
       {"/bin/kdialog", "--title", "T", "--error",
        "<qt>a &nbsp;b<br/>&nbsp;c</qt>"}},
      {"kdialog escapes markup", "1", "", ":0", {"kdialog"},
       BoxIcon::kInformation, kHostilePath,
       {"/bin/kdialog", "--title", "T", "--msgbox",
        "<qt>/home/u/&quot;q&quot; $(touch /tmp/pwned) `id` "
        "&lt;b&gt;&amp;amp;<br/>x&#92;n.dbf</qt>"}},
      {"xmessage last", "1", "", ":0", {"xmessage"}, BoxIcon::kError, "a\nb",
       {"/bin/xmessage", "-title", "T", "-center", "-buttons", "OK:0",
        "-default", "OK", "-xrm", "*international: true", "a\nb"}},
      {"xmessage needs an X display", "1", "wayland-0", "", {"xmessage"},
       BoxIcon::kError, "a", {}},
      {"no tool installed", "1", "", ":0", {}, BoxIcon::kError, "a", {}},
      {"not from the desktop entry", "", "", ":0", all, BoxIcon::kError, "a",
       {}},
      {"the variable set to something else", "0", "", ":0", all,
       BoxIcon::kError, "a", {}},
      {"no graphical session", "1", "", "", all, BoxIcon::kError, "a", {}},
  };
  // clang-format on
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    DialogSetting setting{c.desktop_start, c.wayland_display, c.display,
                          [&](std::string_view name) {
                            ++asked;
                            return c.installed.count(std::string(name))
                                       ? "/bin/" + std::string(name)
                                       : std::string();
                          }};
    EXPECT_EQ(DialogCommand(setting, "T", c.text, c.icon), c.expected);
    // Runs that show no dialog do not look for a tool.
    if (std::string(c.desktop_start) != "1" ||
        (!*c.display && !*c.wayland_display)) {
      EXPECT_EQ(asked, 0);
    }
  }
}

TEST(DesktopDialogTest, FindsExecutableFilesInAbsoluteFoldersOfPath) {
  const fs::path dir = fs::temp_directory_path() /
                       ("dekluno-path-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* sub : {"a", "b", "c"})
    fs::create_directories(dir / sub);
  auto make = [&](const fs::path& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  };
  make(dir / "a" / "plain", 0644);  // not executable
  fs::create_directory(dir / "a" / "folder");
  make(dir / "b" / "plain", 0755);
  make(dir / "b" / "folder", 0755);
  make(dir / "c" / "only-here", 0755);
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  const std::string path = a + "::" + b + "/:relative";

  EXPECT_EQ(FindOnPath("plain", path), b + "/plain");
  EXPECT_EQ(FindOnPath("folder", path), b + "/folder");
  EXPECT_EQ(FindOnPath("only-here", path), "");
  EXPECT_EQ(FindOnPath("plain", ""), "");
  // A relative folder is never searched, even where it holds the tool.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  EXPECT_EQ(FindOnPath("only-here", "c:" + a), "");
  fs::current_path(before);
  fs::remove_all(dir);
}

}  // namespace
