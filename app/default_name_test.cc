/*
 * Checks the name made from a moment and the step to the next second, with one calendar edge to a
 * case. The stepped time is compared through DefaultName, so a case gives its result as a file
 * name and depends on both functions.
 */
#include "app/default_name.h"

#include <gtest/gtest.h>

namespace {

TEST(DefaultNameTest, NamesTheSecond) {
  // The 999 milliseconds neither show in the name nor round second 12 up to 13.
  EXPECT_EQ(DefaultName(LocalTime{2013, 7, 3, 14, 25, 12, 999}),
            "2013_07_03_142512.xml");
}

TEST(DefaultNameTest, NextSecondCarriesThroughTheCalendar) {
  struct Case {
    const char* what;
    LocalTime time;
    const char* next;
  } cases[] = {
      {"within a minute", {2024, 3, 5, 9, 5, 2, 500}, "2024_03_05_090503.xml"},
      {"into the next minute",
       {2024, 3, 5, 9, 5, 59, 0},
       "2024_03_05_090600.xml"},
      {"into the next hour",
       {2024, 3, 5, 9, 59, 59, 0},
       "2024_03_05_100000.xml"},
      {"into the next day",
       {2024, 3, 5, 23, 59, 59, 0},
       "2024_03_06_000000.xml"},
      {"end of a 30-day month",
       {2024, 4, 30, 23, 59, 59, 0},
       "2024_05_01_000000.xml"},
      {"end of a 31-day month",
       {2024, 1, 31, 23, 59, 59, 0},
       "2024_02_01_000000.xml"},
      {"28 February in a leap year",
       {2024, 2, 28, 23, 59, 59, 0},
       "2024_02_29_000000.xml"},
      {"29 February", {2024, 2, 29, 23, 59, 59, 0}, "2024_03_01_000000.xml"},
      {"28 February in a common year",
       {2023, 2, 28, 23, 59, 59, 0},
       "2023_03_01_000000.xml"},
      {"1900 is no leap year",
       {1900, 2, 28, 23, 59, 59, 0},
       "1900_03_01_000000.xml"},
      {"2000 is a leap year",
       {2000, 2, 28, 23, 59, 59, 0},
       "2000_02_29_000000.xml"},
      {"into the next year",
       {2013, 12, 31, 23, 59, 59, 0},
       "2014_01_01_000000.xml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultName(NextSecond(c.time)), c.next) << c.what;
    // The name carries no milliseconds, so they need a check of their own; the first case, with
    // 500, is the one where they are not 0.
    EXPECT_EQ(NextSecond(c.time).millisecond, c.time.millisecond) << c.what;
  }
}

}  // namespace
