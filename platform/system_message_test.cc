/*
 * Runs a table of messages through BoxedSystemMessage and compares each result with the exact text
 * expected.
 */
#include "platform/system_message.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemMessageTest, EndsAsTheProgramsOwnReasons) {
  // "failed...\r\n" loses its break and three dots, then gets one dot back; the inner "\r\n"
  // survives because trimming ends at the "o" of "two".
  const struct {
    const char* what;
    const char* message;
    const char* expected;
  } cases[] = {
      {"line break after the stop", "Access is denied.\r\n",
       "Access is denied."},
      {"Cyrillic", "Отказано в доступе.\r\n", "Отказано в доступе."},
      {"spaces before the line break", "The media is write protected.  \r\n",
       "The media is write protected."},
      {"no stop is not given one", "Insufficient quota\r\n",
       "Insufficient quota"},
      {"dots become one stop", "The operation failed...\r\n",
       "The operation failed."},
      {"a break inside stays", "Line one.\r\nLine two.\r\n",
       "Line one.\r\nLine two."},
      {"nothing but breaks and dots", ". \r\n", ""},
      {"empty", "", ""},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row by its
  // `what`.
  for (const auto& c : cases)
    EXPECT_EQ(BoxedSystemMessage(c.message), c.expected) << c.what;
}

}  // namespace
