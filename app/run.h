// One conversion, from the command line to the saved declaration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

/// Exit statuses of a run.
enum ExitStatus {
  kExitSuccess = 0,     // converted, or the usage box was shown
  kExitBoxedError = 1,  // an error box was shown; nothing was written
  kExitAbnormal = 3,    // the declaration could not be saved, or the run failed
};

/// The title of the error boxes of the settings, of a report that cannot
/// make a declaration and of a failed save.
inline constexpr char kErrorTitle[] = "Ошибка";

/// What a run that ends with kExitAbnormal writes to standard error.
inline constexpr char kAbnormalTermination[] =
    "\r\nAbnormal program termination\r\n";

/// The text of the usage box (UTF-8, lines ending in CR LF).
std::string_view UsageText();

/// Converts the report named by `args[1]` into the declaration at `args[2]`
/// (or in C:\opz\xml\ under the clock's name); `args[0]` is the program's
/// name. Returns the exit status.
int Run(const std::vector<std::string>& args, Platform& platform);
