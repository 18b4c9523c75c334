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
