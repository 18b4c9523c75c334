/*
 * Compares, argument by argument, the command lines built for message boxes, the saved-declaration
 * dialog and the report chooser, and checks the path, URI and text helpers behind them. The
 * command tests start no dialog tool: a lambda standing in for find_tool answers "/bin/" plus the
 * name for the tools a case lists, so results do not depend on what the machine has installed.
 * FindOnPath is the exception, as it needs real files and modes, and gets a temporary tree that
 * its test builds and removes.
 */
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

// One row of the table below. The three environment values must not be null, since strings are
// built from them and the display ones are dereferenced; "" stands for an unset variable. An empty
// expected vector means that no dialog is shown.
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

// Fixes the order of preference and the quoting each tool needs. Zenity gets the text unchanged
// apart from a final line feed, because --no-markup turns its markup off, while for kdialog the
// text is turned into rich text with everything special escaped.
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
    // All rows fail on the same line, so the row's name is added to the failure message.
    SCOPED_TRACE(c.name);
    int asked = 0;
    DialogSetting setting{c.desktop_start, c.wayland_display, c.display,
                          [&](std::string_view name) {
                            // Counts lookups by reference, so that the check below can tell
                            // "looked and found none" from "never looked".
                            ++asked;
                            return c.installed.count(std::string(name))
                                       ? "/bin/" + std::string(name)
                                       : std::string();
                          }};
    // In the kdialog row, "a  b\n c" becomes "a &nbsp;b<br/>&nbsp;c": the second of two spaces and
    // the one after a line break turn into &nbsp;, as rich text would otherwise collapse or drop
    // them. In the hostile path the literal "&amp;" comes out as "&amp;amp;", so it is displayed
    // as typed.
    EXPECT_EQ(DialogCommand(setting, "T", c.text, c.icon), c.expected);
    // Runs that show no dialog do not look for a tool.
    if (std::string(c.desktop_start) != "1" ||
        (!*c.display && !*c.wayland_display)) {
      // The conditions on the environment have to come before the search for a tool. The "no tool
      // installed" row is outside this check, because there the lookup itself gives the answer.
      EXPECT_EQ(asked, 0);
    }
  }
}

TEST(DesktopDialogTest, FindsExecutableFilesInAbsoluteFoldersOfPath) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folders.
  const fs::path dir = fs::temp_directory_path() /
                       ("dekluno-path-" + std::to_string(::getpid()));
  // A run that was aborted may have left a folder behind under a reused process id.
  fs::remove_all(dir);
  for (const char* sub : {"a", "b", "c"})
    fs::create_directories(dir / sub);
  // The stream is a temporary, so the file is written and closed before chmod, which then sets the
  // exact mode whatever the umask is.
  auto make = [&](const fs::path& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  };
  make(dir / "a" / "plain", 0644);  // not executable
  // A folder normally has execute bits too, so a search that tested only those would stop here
  // instead of going on to the file in b.
  fs::create_directory(dir / "a" / "folder");
  make(dir / "b" / "plain", 0755);
  make(dir / "b" / "folder", 0755);
  make(dir / "c" / "only-here", 0755);
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  // Four entries: a, an empty one, b with a trailing slash, and a relative one. The results
  // expected below have a single slash after b, so the trailing slash must not be doubled.
  const std::string path = a + "::" + b + "/:relative";

  EXPECT_EQ(FindOnPath("plain", path), b + "/plain");
  EXPECT_EQ(FindOnPath("folder", path), b + "/folder");
  // The file exists and is executable, but its folder c is not on this search path.
  EXPECT_EQ(FindOnPath("only-here", path), "");
  EXPECT_EQ(FindOnPath("plain", ""), "");
  // A relative folder is never searched, even where it holds the tool.
  const fs::path before = fs::current_path();
  // From inside dir the entry "c" does lead to an executable only-here, so the empty result below
  // shows that the entry was skipped and not merely that nothing was there.
  fs::current_path(dir);
  EXPECT_EQ(FindOnPath("only-here", "c:" + a), "");
  // The current folder belongs to the whole process: later tests need it back, and dir should not
  // be in use when it is removed.
  fs::current_path(before);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A setting started from the desktop entry on an X display, with `installed`
// the tools found, each in /bin.
DialogSetting DesktopSetting(std::set<std::string> installed,
                             const char* display = ":0",
                             const char* wayland_display = "") {
  // The members are filled in the struct's order, Wayland before X, while the parameters come the
  // other way round. The set is captured by value because the lambda outlives this call.
  return {"1", wayland_display, display, [installed](std::string_view name) {
            return installed.count(std::string(name))
                       ? "/bin/" + std::string(name)
                       : std::string();
          }};
}

// Whichever tool is used, the button that shows the file has to end it with status 0: zenity's OK,
// kdialog's Yes and xmessage's explicit ":0", with ":1" for closing.
TEST(DesktopDialogTest, TheSavedDialogOffersToShowTheFile) {
  const std::string text = "a\nb";
  struct Case {
    const char* name;
    DialogSetting setting;
    std::vector<std::string> expected;
  };
  const std::set<std::string> all = {"zenity", "kdialog", "xmessage"};
  // clang-format off
  const Case cases[] = {
      {"zenity: a question whose first button shows the file",
       DesktopSetting(all),
       {"/bin/zenity", "--question", "--no-markup",
        "--icon-name=dialog-information", "--title=T", "--text=a\nb",
        "--ok-label=Показать в папке", "--cancel-label=Закрыть"}},
      {"kdialog", DesktopSetting({"kdialog", "xmessage"}),
       {"/bin/kdialog", "--title", "T", "--yesno", "<qt>a<br/>b</qt>",
        "--yes-label", "Показать в папке", "--no-label", "Закрыть"}},
      {"xmessage, showing on Return", DesktopSetting({"xmessage"}),
       {"/bin/xmessage", "-title", "T", "-center", "-buttons",
        "Показать в папке:0,Закрыть:1", "-default", "Показать в папке",
        "-xrm", "*international: true", "a\nb"}},
      {"xmessage needs an X display",
       DesktopSetting({"xmessage"}, "", "wayland-0"), {}},
      {"not from the desktop entry",
       {"", "", ":0", [](std::string_view) { return "/bin/zenity"; }}, {}},
      {"no graphical session", DesktopSetting(all, ""), {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty display together with the default empty Wayland value makes the "no graphical
    // session" row, although the desktop variable is "1".
    EXPECT_EQ(SavedDialogCommand(c.setting, "T", text), c.expected);
  }
}

TEST(DesktopDialogTest, TheSavedDialogNamesTheFileAsOpzSeesItAndHere) {
  EXPECT_EQ(SavedDialogText("C:\\OPZ\\XML\\2026_12_18_035434.xml",
                            "/home/u/.wine/drive_c/OPZ/XML/"
                            "2026_12_18_035434.xml"),
            "Декларация создана.\n\n"
            "OPZ видит ее как\n"
            "C:\\OPZ\\XML\\2026_12_18_035434.xml\n\n"
            "На этом компьютере это\n"
            "/home/u/.wine/drive_c/OPZ/XML/2026_12_18_035434.xml\n\n"
            "Импортируйте ее в OPZ из этой папки.");
  // A file no drive of the prefix holds is named as it is here alone.
  const std::string outside = SavedDialogText("", "/srv/d.xml");
  EXPECT_EQ(outside.find("OPZ видит"), std::string::npos);
  EXPECT_NE(outside.find("\n/srv/d.xml\n"), std::string::npos);
  EXPECT_NE(outside.find("C:\\opz\\xml\\"), std::string::npos);
}

// Escaping works on UTF-8 bytes: "З" is the two bytes D0 97 and becomes "%D0%97". The comma
// matters most, as dbus-send splits array elements at commas and would read one file name as two
// items.
TEST(DesktopDialogTest, ShowsTheFileThroughTheFileManagerElseItsFolder) {
  // The URI carries no character that dbus-send or a shell would read.
  EXPECT_EQ(FileUri("/home/u/a b,c\"$(x)`/Звіт.xml"),
            "file:///home/u/a%20b%2Cc%22%24%28x%29%60/"
            "%D0%97%D0%B2%D1%96%D1%82.xml");
  EXPECT_EQ(ShowItemsCommand(DesktopSetting({"dbus-send"}), "/h/a,b.xml"),
            (std::vector<std::string>{
                "/bin/dbus-send", "--session", "--print-reply",
                "--dest=org.freedesktop.FileManager1",
                "/org/freedesktop/FileManager1",
                "org.freedesktop.FileManager1.ShowItems",
                "array:string:file:///h/a%2Cb.xml", "string:"}));
  EXPECT_TRUE(ShowItemsCommand(DesktopSetting({}), "/h/a.xml").empty());
  EXPECT_EQ(OpenFolderCommand(DesktopSetting({"xdg-open"}), "/h/-x"),
            (std::vector<std::string>{"/bin/xdg-open", "/h/-x"}));
  // A folder beginning with a dash would be read as an option, so it gets "./" in front; "/h/-x"
  // above begins with a slash and stays as it is.
  EXPECT_EQ(OpenFolderCommand(DesktopSetting({"xdg-open"}), "-x"),
            (std::vector<std::string>{"/bin/xdg-open", "./-x"}));
  EXPECT_TRUE(OpenFolderCommand(DesktopSetting({}), "/h").empty());
}

// The folder rows cover $HOME being replaced, a commented-out line being passed over, and a value
// that is relative or lacks its closing quote falling back to Documents in the home folder.
TEST(DesktopDialogTest, TheChooserStartsInTheDocumentsAndShowsDbfTables) {
  // clang-format off
  const std::pair<const char*, const char*> folders[] = {
      {"", "/home/u/Documents"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документи\"\n",
       "/home/u/Документи"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/x\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"",
       "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", "/home/u/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed\n", "/home/u/Documents"},
  };
  // clang-format on
  for (const auto& [user_dirs, expected] : folders)
    EXPECT_EQ(DocumentsFolder("/home/u", user_dirs), expected) << user_dirs;

  const std::set<std::string> all = {"zenity", "kdialog", "xmessage"};
  // The slash added to the folder makes zenity open it; without one, the last part would be taken
  // as a file name to preselect. The patterns list three spellings of the extension because
  // matching may heed case.
  EXPECT_EQ(
      ChooserCommand(DesktopSetting(all), "/home/u/Документи"),
      (std::vector<std::string>{
          "/bin/zenity", "--file-selection", "--title=Выберите DBF-отчет 1ДФ",
          "--filename=/home/u/Документи/",
          "--file-filter=Отчеты DBF (*.dbf) | *.dbf *.DBF *.Dbf",
          "--file-filter=Все файлы | *"}));
  // Kdialog takes the folder without an added slash, and its filter has the patterns before the
  // label, the reverse of zenity's.
  EXPECT_EQ(
      ChooserCommand(DesktopSetting({"kdialog", "xmessage"}), "/h"),
      (std::vector<std::string>{"/bin/kdialog", "--title",
                                "Выберите DBF-отчет 1ДФ", "--getopenfilename",
                                "/h", "*.dbf *.DBF *.Dbf|Отчеты DBF (*.dbf)"}));
  // xmessage chooses no file; without a desktop start nothing asks.
  EXPECT_TRUE(ChooserCommand(DesktopSetting({"xmessage"}), "/h").empty());
  // Both display values are empty here, so no chooser is offered even with zenity and kdialog
  // installed.
  EXPECT_TRUE(ChooserCommand(DesktopSetting(all, ""), "/h").empty());
}

}  // namespace
