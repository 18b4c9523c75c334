#include "platform/desktop_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

std::vector<std::string> DialogCommand(const DialogSetting& setting,
                                       std::string_view title,
                                       std::string_view text, BoxIcon icon) {
  // Started any other way (a terminal, a script, a cron job), the program
  // stays unattended: standard error alone.
  if (setting.desktop_start != "1" ||
      (setting.wayland_display.empty() && setting.display.empty()))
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
  // xmessage shows its last arguments as they are; the box's text always
  // begins with a word, never with a dash that would read as an option. It
  // draws on an X display only.
  if (setting.display.empty())
    return {};
  if (std::string tool = setting.find_tool("xmessage"); !tool.empty())
    return {tool,
            "-title",
            std::string(title),
            "-center",
            "-buttons",
            "OK:0",
            "-default",
            "OK",
            "-xrm",
            "*international: true",
            std::string(text)};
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
  DialogSetting setting;
  setting.desktop_start = EnvironmentValue(kDesktopStartVariable);
  setting.wayland_display = EnvironmentValue("WAYLAND_DISPLAY");
  setting.display = EnvironmentValue("DISPLAY");
  const std::string search_path = EnvironmentValue("PATH");
  setting.find_tool = [&search_path](std::string_view name) {
    return FindOnPath(name, search_path);
  };
  const std::vector<std::string> command =
      DialogCommand(setting, title, text, icon);
  if (command.empty())
    return;
  std::vector<char*> argv;
  for (const std::string& arg : command)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The tool writes nothing where the converter's output goes, reads
  // nothing of its input, and starts with the signals as a new program has
  // them, whatever the run holds back or ignores.
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  if (::posix_spawn_file_actions_init(&files) != 0)
    return;
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&files);
    return;
  }
  ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null",
                                     O_RDONLY, 0);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO})
    ::posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_WRONLY, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
    sigaddset(&defaults, signal_number);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  if (::posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ) ==
      0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&files);
}
