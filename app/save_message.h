// What the user is told when a declaration cannot be saved.
#pragma once

#include <string>

#include "platform/platform.h"

/// The text of that box (UTF-8): what could not be saved, at `full_path`
/// (no line for an empty one), and why.
std::string SaveErrorText(const std::string& full_path, const SaveError& error);
