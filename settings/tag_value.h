// Simple XML elements, one to a line.
#pragma once

#include <string>
#include <string_view>

#include "text/string_list.h"

/// The text between "<key>" and "</key>" on the first trimmed line of `list`
/// where the first closing tag follows the opening tag; tags match byte for
/// byte, the value is neither trimmed nor decoded; empty when no line has it.
std::string TagValue(const TStringList& list, std::string_view key);
