// The system's own words for a failure, as a box shows them.
#pragma once

#include <string>
#include <string_view>

/// `message` as the last line of a box: without the line break and spaces
/// the system ends its messages with, and with at most one full stop at the
/// end, as the program's own reasons have.
std::string BoxedSystemMessage(std::string_view message);
