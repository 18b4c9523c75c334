#include "platform/desktop_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace {

// `text` as Qt rich text that shows it literally: kdialog takes a text that
// looks like markup as markup, so it is always given markup, every
// character that has a meaning there escaped, line breaks and runs of
// blanks kept. kdialog also reads "\n" and "\\" in its text as escapes,
// so a backslash (as in C:\OPZ\new) goes as its character reference.
std::string LiteralRichText(std::string_view text) {
  std::string rich = "<qt>";
  bool after_blank = true;  // a line's first blank would be dropped too
  for (char c : text) {
    switch (c) {
      case '&':
        rich += "&amp;";
        break;
      case '<':
        rich += "&lt;";
        break;
      case '>':
        rich += "&gt;";
        break;
      case '"':
        rich += "&quot;";
        break;
      case '\\':
        rich += "&#92;";
        break;
      case '\n':
        rich += "<br/>";
        break;
      case ' ':
        rich += after_blank ? "&nbsp;" : " ";
        break;
      default:
        rich += c;
    }
    after_blank = c == ' ' || c == '\n';
  }
  return rich + "</qt>";
}

std::string EnvironmentValue(const char* name) {
  const char* value = ::getenv(name);
  return value ? value : "";
}

// Started any other way than from the desktop entry (a terminal, a script,
// a cron job), or without a graphical session, the program stays
// unattended: standard error alone.
bool ShowsDialogs(const DialogSetting& setting) {
  return setting.desktop_start == "1" &&
         (!setting.wayland_display.empty() || !setting.display.empty());
}

// The setting of this process, from its environment.
DialogSetting SettingOfThisProcess() {
  DialogSetting setting;
  setting.desktop_start = EnvironmentValue(kDesktopStartVariable);
  setting.wayland_display = EnvironmentValue("WAYLAND_DISPLAY");
  setting.display = EnvironmentValue("DISPLAY");
  setting.find_tool = [search_path =
                           EnvironmentValue("PATH")](std::string_view name) {
    return FindOnPath(name, search_path);
  };
  return setting;
}

// Starts `command` (program path first) with the signals as a new program
// has them and its standard input from /dev/null, its standard output into
// `output` (to /dev/null where that is null), its errors dropped; with
// `wait`, waits for it to end. Its exit status where it ended normally,
// else -1 (also where it could not be started, or is not waited for).
int RunTool(const std::vector<std::string>& command, std::string* output,
            bool wait) {
  std::vector<char*> argv;
  for (const std::string& arg : command)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (output && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return -1;

  // The tool writes nothing where the converter's output goes, reads
  // nothing of its input, and starts with the signals as a new program has
  // them, whatever the run holds back or ignores.
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  int status = -1;
  if (::posix_spawn_file_actions_init(&files) == 0) {
    if (::posix_spawnattr_init(&attributes) == 0) {
      ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null",
                                         O_RDONLY, 0);
      if (output)
        ::posix_spawn_file_actions_adddup2(&files, pipe_fds[1], STDOUT_FILENO);
      else
        ::posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null",
                                           O_WRONLY, 0);
      ::posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null",
                                         O_WRONLY, 0);
      sigset_t none, defaults;
      sigemptyset(&none);
      sigemptyset(&defaults);
      for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        sigaddset(&defaults, signal_number);
      ::posix_spawnattr_setsigmask(&attributes, &none);
      ::posix_spawnattr_setsigdefault(&attributes, &defaults);
      ::posix_spawnattr_setflags(
          &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
      pid_t pid;
      if (::posix_spawn(&pid, argv[0], &files, &attributes, argv.data(),
                        environ) == 0) {
        if (output) {
          ::close(pipe_fds[1]);
          pipe_fds[1] = -1;
          char buffer[4096];
          for (;;) {
            const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
              continue;
            if (got <= 0)
              break;
            output->append(buffer, static_cast<size_t>(got));
          }
        }
        int wait_status;
        if (wait) {
          while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
          }
          if (WIFEXITED(wait_status))
            status = WEXITSTATUS(wait_status);
        }
      }
      ::posix_spawnattr_destroy(&attributes);
    }
    ::posix_spawn_file_actions_destroy(&files);
  }
  for (int fd : pipe_fds)
    if (fd >= 0)
      ::close(fd);
  return status;
}

// xmessage's command line for a box with `buttons` ("label:status", joined
// by commas), `default_button` taking Return. xmessage shows its last
// arguments as they are; the box's text always begins with a word, never
// with a dash that would read as an option.
std::vector<std::string> XmessageCommand(const std::string& tool,
                                         std::string_view title,
                                         const std::string& buttons,
                                         const std::string& default_button,
                                         std::string_view text) {
  return {tool,
          "-title",
          std::string(title),
          "-center",
          "-buttons",
          buttons,
          "-default",
          default_button,
          "-xrm",
          "*international: true",
          std::string(text)};
}

// The buttons of the dialog that tells a saved declaration.
const char kShowButton[] = "Показать в папке";
const char kCloseButton[] = "Закрыть";

}  // namespace

std::vector<std::string> DialogCommand(const DialogSetting& setting,
                                       std::string_view title,
                                       std::string_view text, BoxIcon icon) {
  if (!ShowsDialogs(setting))
    return {};
  while (!text.empty() && text.back() == '\n')
    text.remove_suffix(1);
  const bool error = icon == BoxIcon::kError;
  // zenity shows text without markup exactly as given (--no-markup also
  // turns off its reading of backslash escapes).
  if (std::string tool = setting.find_tool("zenity"); !tool.empty())
    return {tool, error ? "--error" : "--info", "--no-markup",
            "--title=" + std::string(title), "--text=" + std::string(text)};
  if (std::string tool = setting.find_tool("kdialog"); !tool.empty())
    return {tool, "--title", std::string(title), error ? "--error" : "--msgbox",
            LiteralRichText(text)};
  // xmessage draws on an X display only.
  if (setting.display.empty())
    return {};
  if (std::string tool = setting.find_tool("xmessage"); !tool.empty())
    return XmessageCommand(tool, title, "OK:0", "OK", text);
  return {};
}

std::string FindOnPath(std::string_view name, std::string_view search_path) {
  while (!search_path.empty()) {
    const size_t colon = search_path.find(':');
    const std::string_view folder = search_path.substr(0, colon);
    search_path.remove_prefix(
        colon == std::string_view::npos ? search_path.size() : colon + 1);
    // A relative folder (an empty one is the current folder) would run
    // whatever the folder the program was started in holds.
    if (folder.empty() || folder.front() != '/')
      continue;
    std::string path(folder);
    if (path.back() != '/')
      path += '/';
    path += name;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(path.c_str(), X_OK) == 0)
      return path;
  }
  return "";
}

void ShowDesktopDialog(std::string_view title, std::string_view text,
                       BoxIcon icon) {
  const std::vector<std::string> command =
      DialogCommand(SettingOfThisProcess(), title, text, icon);
  if (!command.empty())
    RunTool(command, nullptr, true);
}

std::string SavedDialogText(std::string_view windows_path,
                            std::string_view path) {
  std::string text = "Декларация создана.\n\n";
  if (!windows_path.empty())
    text += "OPZ видит ее как\n" + std::string(windows_path) +
            "\n\nНа этом компьютере это\n";
  text += std::string(path) + "\n\n";
  text += windows_path.empty()
              ? "Этот файл лежит вне дисков Wine: чтобы OPZ его увидела, "
                "перенесите его в C:\\opz\\xml\\."
              : "Импортируйте ее в OPZ из этой папки.";
  return text;
}

std::vector<std::string> SavedDialogCommand(const DialogSetting& setting,
                                            std::string_view title,
                                            std::string_view text) {
  if (!ShowsDialogs(setting))
    return {};
  // Each tool's first button shows the file and ends with status 0.
  if (std::string tool = setting.find_tool("zenity"); !tool.empty())
    return {tool,
            "--question",
            "--no-markup",
            "--icon-name=dialog-information",
            "--title=" + std::string(title),
            "--text=" + std::string(text),
            std::string("--ok-label=") + kShowButton,
            std::string("--cancel-label=") + kCloseButton};
  if (std::string tool = setting.find_tool("kdialog"); !tool.empty())
    return {tool,
            "--title",
            std::string(title),
            "--yesno",
            LiteralRichText(text),
            "--yes-label",
            kShowButton,
            "--no-label",
            kCloseButton};
  if (setting.display.empty())
    return {};
  if (std::string tool = setting.find_tool("xmessage"); !tool.empty())
    return XmessageCommand(
        tool, title, std::string(kShowButton) + ":0," + kCloseButton + ":1",
        kShowButton, text);
  return {};
}

std::string FileUri(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

std::vector<std::string> ShowItemsCommand(const DialogSetting& setting,
                                          std::string_view path) {
  const std::string tool = setting.find_tool("dbus-send");
  if (tool.empty())
    return {};
  // The URI has no comma, which dbus-send would take to end the array's
  // element: every character but letters, digits and "/-._~" is escaped.
  return {tool,
          "--session",
          "--print-reply",
          "--dest=org.freedesktop.FileManager1",
          "/org/freedesktop/FileManager1",
          "org.freedesktop.FileManager1.ShowItems",
          "array:string:" + FileUri(path),
          "string:"};
}

std::vector<std::string> OpenFolderCommand(const DialogSetting& setting,
                                           std::string_view folder) {
  const std::string tool = setting.find_tool("xdg-open");
  if (tool.empty())
    return {};
  // A folder whose name begins with a dash would read as an option.
  std::string shown(folder);
  if (shown.empty() || shown.front() != '/')
    shown = "./" + shown;
  return {tool, shown};
}

void ShowSavedDialog(std::string_view windows_path, std::string_view path) {
  try {
    const DialogSetting setting = SettingOfThisProcess();
    const std::vector<std::string> command = SavedDialogCommand(
        setting, kSavedTitle, SavedDialogText(windows_path, path));
    if (command.empty() || RunTool(command, nullptr, true) != 0)
      return;
    // A file manager that offers ShowItems selects the file in its folder;
    // any other, or none, opens the folder. xdg-open may run the file
    // manager itself until it is closed, so it is not waited for.
    const std::vector<std::string> show = ShowItemsCommand(setting, path);
    if (!show.empty() && RunTool(show, nullptr, true) == 0)
      return;
    const size_t slash = path.find_last_of('/');
    const std::vector<std::string> open = OpenFolderCommand(
        setting, slash == 0 ? std::string_view("/") : path.substr(0, slash));
    if (!open.empty())
      RunTool(open, nullptr, false);
  } catch (...) {
    // The declaration is saved; a dialog that cannot be shown changes
    // nothing of that.
  }
}

std::string DocumentsFolder(std::string_view home, std::string_view user_dirs) {
  // Lines such as XDG_DOCUMENTS_DIR="$HOME/Documents", as xdg-user-dirs
  // writes them.
  const std::string_view key = "XDG_DOCUMENTS_DIR=\"";
  while (!user_dirs.empty()) {
    const size_t end = user_dirs.find('\n');
    std::string_view line = user_dirs.substr(0, end);
    user_dirs.remove_prefix(end == std::string_view::npos ? user_dirs.size()
                                                          : end + 1);
    if (line.substr(0, key.size()) != key)
      continue;
    line.remove_prefix(key.size());
    const size_t quote = line.find('"');
    if (quote == std::string_view::npos)
      continue;
    line = line.substr(0, quote);
    if (line.substr(0, 5) == "$HOME")
      return std::string(home) + std::string(line.substr(5));
    if (!line.empty() && line.front() == '/')
      return std::string(line);
  }
  return std::string(home) + "/Documents";
}

std::vector<std::string> ChooserCommand(const DialogSetting& setting,
                                        std::string_view folder) {
  if (!ShowsDialogs(setting))
    return {};
  const std::string title = kChooserTitle;
  if (std::string tool = setting.find_tool("zenity"); !tool.empty())
    return {tool,
            "--file-selection",
            "--title=" + title,
            "--filename=" + std::string(folder) + "/",
            "--file-filter=Отчеты DBF (*.dbf) | *.dbf *.DBF *.Dbf",
            "--file-filter=Все файлы | *"};
  if (std::string tool = setting.find_tool("kdialog"); !tool.empty())
    return {tool,
            "--title",
            title,
            "--getopenfilename",
            std::string(folder),
            "*.dbf *.DBF *.Dbf|Отчеты DBF (*.dbf)"};
  // xmessage chooses no file.
  return {};
}

ChooserResult ChooseReport(std::string* path) {
  const DialogSetting setting = SettingOfThisProcess();
  if (!ShowsDialogs(setting))
    return ChooserResult::kNoChooser;
  const std::string home = EnvironmentValue("HOME");
  std::string folder = home;
  std::string config = EnvironmentValue("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/')
    config = home + "/.config";
  std::string user_dirs;
  if (FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      user_dirs.append(buffer, got);
    std::fclose(f);
  }
  const std::string documents = DocumentsFolder(home, user_dirs);
  struct stat st;
  if (::stat(documents.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    folder = documents;
  const std::vector<std::string> command = ChooserCommand(setting, folder);
  if (command.empty())
    return ChooserResult::kNoChooser;
  std::string output;
  const int status = RunTool(command, &output, true);
  if (status < 0)
    return ChooserResult::kNoChooser;
  // The tool writes the path and a line feed.
  if (!output.empty() && output.back() == '\n')
    output.pop_back();
  if (status != 0 || output.empty())
    return ChooserResult::kClosed;
  *path = std::move(output);
  return ChooserResult::kChosen;
}
