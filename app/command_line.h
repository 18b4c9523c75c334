// The Linux program's command line: the options a Debian user expects of
// any program, in front of the arguments the run takes. The Windows program
// keeps its command line as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// What the command line asks for.
enum class CommandAction { kConvert, kHelp, kVersion };

/// Reads --help (-h) and --version (-V) wherever they stand before "--",
/// the first of them deciding; "--" ends the options and is dropped. Every
/// other argument, one that begins with a dash too, goes on to the run, in
/// order, into `run_args`, after `args[0]`, the program's name.
CommandAction ReadCommandLine(const std::vector<std::string>& args,
                              std::vector<std::string>* run_args);

/// What --help prints (UTF-8, lines ending in LF): the usage, the options.
std::string HelpText();

/// What --version prints: the name and version, the copyright and licence.
std::string VersionText();

/// Writes `text` to standard output; 0, or 1 where it cannot be written
/// (a full disk, a closed stream), which is then said on standard error.
int PrintToStandardOutput(std::string_view text);
