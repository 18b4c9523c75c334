// Loading OPZ's XML files line by line.
#pragma once

#include <string>

#include "platform/platform.h"
#include "text/string_list.h"

/// Replaces `list` by the lines of the text file at the native `path`: the
/// text up to its first zero byte, taken as cp1251 when it holds
/// encoding="windows-1251" and decoded from UTF-8 otherwise. False, with
/// `list` unchanged and `*why` (where given) set, when the file is missing or
/// cannot be read.
bool LoadTextFile(Platform& platform, const std::string& path,
                  TStringList* list, ReadStatus* why = nullptr);
