// Boxes as dialogs on a Linux desktop: a program started from its desktop
// entry has no terminal, so each box is also shown by the desktop's own
// dialog tool, which the run waits for as the Windows box waits for OK.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

/// The environment variable that the desktop entry sets to "1" to tell the
/// program it was started from there (the command line stays as it is).
inline constexpr char kDesktopStartVariable[] = "DEKLUNO_DESKTOP";

/// What decides whether and how a box is shown as a dialog.
struct DialogSetting {
  /// The values of DEKLUNO_DESKTOP, WAYLAND_DISPLAY and DISPLAY; empty where
  /// unset.
  std::string desktop_start;
  std::string wayland_display;
  std::string display;
  /// The path of the installed program `name` ("zenity"), empty where none
  /// is; asked only where a dialog is to be shown.
  std::function<std::string(std::string_view name)> find_tool;
};

/// The command line, program path first, that shows the box `title` and
/// `text` (UTF-8, lines ending in LF) with `icon` as a dialog and returns
/// when it is closed: by zenity, else kdialog, else xmessage, whichever is
/// installed first (xmessage only on an X display), each given the texts to
/// show literally. Empty where no dialog is shown: not started from the
/// desktop entry, no graphical session, or no tool installed.
std::vector<std::string> DialogCommand(const DialogSetting& setting,
                                       std::string_view title,
                                       std::string_view text, BoxIcon icon);

/// The path of the executable file `name` in the first absolute folder of
/// `search_path` (a PATH value) that holds one; empty where none does.
std::string FindOnPath(std::string_view name, std::string_view search_path);

/// Shows the box as a dialog where DialogCommand, given this process's
/// environment, gives a command, and waits until the dialog is closed. The
/// tool's standard input and output are /dev/null, its errors are dropped;
/// a tool that cannot be started changes nothing.
void ShowDesktopDialog(std::string_view title, std::string_view text,
                       BoxIcon icon);

/// The title of the dialog that tells a saved declaration.
inline constexpr char kSavedTitle[] = "Декларация создана";

/// The text of that dialog (UTF-8, lines ending in LF): the declaration's
/// `windows_path` as OPZ under Wine sees it (where it has one), its native
/// `path`, and that OPZ imports it from there.
std::string SavedDialogText(std::string_view windows_path,
                            std::string_view path);

/// The command line that shows that dialog with the buttons "Показать в
/// папке", whose tool then ends with status 0, and "Закрыть"; empty where no
/// dialog is shown, as for DialogCommand.
std::vector<std::string> SavedDialogCommand(const DialogSetting& setting,
                                            std::string_view title,
                                            std::string_view text);

/// `path` (absolute) as a file URI, every byte but letters, digits and
/// "/-._~" escaped.
std::string FileUri(std::string_view path);

/// The command line that asks the session's file manager to show the file
/// `path` selected in its folder (org.freedesktop.FileManager1.ShowItems,
/// through dbus-send); it fails where no file manager offers that. Empty
/// without dbus-send.
std::vector<std::string> ShowItemsCommand(const DialogSetting& setting,
                                          std::string_view path);

/// The command line that opens `folder` in the desktop's file manager
/// (xdg-open); empty without xdg-open.
std::vector<std::string> OpenFolderCommand(const DialogSetting& setting,
                                           std::string_view folder);

/// Where started from the desktop entry, tells in a dialog that the
/// declaration was saved at `path` (absolute; `windows_path` as OPZ sees
/// it, empty where it cannot), and on "Показать в папке" shows it in the
/// file manager. Nothing is reported: the declaration is saved whatever
/// happens here.
void ShowSavedDialog(std::string_view windows_path, std::string_view path);

/// The title of the dialog that asks for the report.
inline constexpr char kChooserTitle[] = "Выберите DBF-отчет 1ДФ";

/// The user's documents folder, from `user_dirs` (the text of
/// ~/.config/user-dirs.dirs) and `home`; `home`/Documents where it does not
/// say.
std::string DocumentsFolder(std::string_view home, std::string_view user_dirs);

/// The command line of a file chooser for the report, starting in `folder`
/// and showing DBF tables, that writes the chosen path and a line feed to
/// its standard output and ends with status 0; empty where no dialog is
/// shown or no tool installed chooses files (zenity, kdialog).
std::vector<std::string> ChooserCommand(const DialogSetting& setting,
                                        std::string_view folder);

/// What the file chooser came to.
enum class ChooserResult {
  kNoChooser,  // no chooser could be shown
  kChosen,     // a report was chosen
  kClosed,     // the chooser was closed without one
};

/// Where started from the desktop entry without a report, asks for one with
/// the chooser of ChooserCommand, starting in the documents folder (else
/// the home folder); sets `path` where one was chosen.
ChooserResult ChooseReport(std::string* path);
