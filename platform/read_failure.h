// Why a file could not be read, as a box tells the user.
#pragma once

#include <string_view>

#include "platform/platform.h"

/// The reason a read that ended with `status` (not kOk) failed, as one
/// sentence in plain Russian (UTF-8), for the last line of a box.
std::string_view ReadFailureText(ReadStatus status);
