// What the user is told when a declaration cannot be saved.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

/// The text of that box (UTF-8): what could not be saved, at `full_path`
/// (no line for an empty one), and why.
std::string SaveErrorText(const std::string& full_path, const SaveError& error);

/// The text of the box that names the program's own files another program
/// held past every wait, so that they stay (full paths, at least one), and
/// says that the user may delete them.
std::string LeftFilesText(const std::vector<std::string>& full_paths);
