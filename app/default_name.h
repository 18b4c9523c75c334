// The names a declaration takes in the default folder.
#pragma once

#include <string>

#include "text/text.h"

/// The declaration's name at `time`: "yyyy_mm_dd_hhnnss.xml".
std::string DefaultName(const LocalTime& time);

/// `time` one second later, carried into the minute, hour, day, month and
/// year as the calendar has them; milliseconds are kept.
LocalTime NextSecond(LocalTime time);
