/*
 * Sorts the program's arguments into a request for help, a request for the version or a
 * conversion, and builds and prints the texts for the first two. Reading the arguments prints
 * nothing: main acts on the returned action, hands the matching text to the writer and ends with
 * the status the writer gives.
 */
#include "app/command_line.h"

#include <unistd.h>

#include <cerrno>

#include "app/run.h"

#ifndef DEKLUNO_VERSION
#error "DEKLUNO_VERSION names the program's version (app/dekluno.rc)"
#endif

CommandAction ReadCommandLine(const std::vector<std::string>& args,
                              std::vector<std::string>* run_args) {
  // Cleared before `args` is read, so the two must be different vectors. On kHelp or kVersion it
  // keeps just what stood before the option.
  run_args->clear();
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The program's name at index 0 is never taken for an option. Once "--" has cleared the flag,
    // a second "--" is passed on as a file name.
    if (i > 0 && options) {
      if (arg == "--") {
        options = false;
        continue;
      }
      if (arg == "--help" || arg == "-h")
        return CommandAction::kHelp;
      if (arg == "--version" || arg == "-V")
        return CommandAction::kVersion;
    }
    run_args->push_back(arg);
  }
  return CommandAction::kConvert;
}

std::string HelpText() {
  std::string text;
  // The usage text has CRLF line ends for the message box; a terminal gets LF alone.
  for (char c : UsageText())
    if (c != '\r')
      text += c;
  return text +
         "\n"
         "Без rep.xml декларация сохраняется в C:\\opz\\xml\\ префикса Wine\n"
         "($WINEPREFIX, по умолчанию ~/.wine) под именем из даты и времени.\n"
         "\n"
         "   -h, --help      показать эту справку\n"
         "   -V, --version   показать версию программы\n"
         "   --              конец параметров: дальше только файлы\n"
         "                   (например, отчет с именем «-h»)\n"
         "\n"
         "Подробнее: man dekluno\n";
}

std::string VersionText() {
  return "dekluno " DEKLUNO_VERSION
         "\n"
         "Copyright (c) 2026 dekluno authors\n"
         "MIT License: this is free software; you are free to change and\n"
         "redistribute it. There is NO WARRANTY.\n";
}

int PrintToStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    // A signal came before any byte was written, so the same rest is tried again.
    if (written < 0 && errno == EINTR)
      continue;
    // Zero counts as a failure too, or the loop could go round without end.
    if (written <= 0) {
      static const char kCannotWrite[] =
          "dekluno: не могу записать в стандартный вывод.\n";
      (void)!::write(STDERR_FILENO, kCannotWrite, sizeof kCannotWrite - 1);
      return kExitBoxedError;
    }
    // A pipe may take part of the text; the loop goes on with what remains.
    text.remove_prefix(static_cast<size_t>(written));
  }
  return kExitSuccess;
}
