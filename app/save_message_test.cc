#include "app/save_message.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A failure of the system's: its words, its number, and the file kept.
SaveError SystemError(const char* words, uint32_t code, const char* kept = "",
                      bool kept_old = false) {
  SaveError error = SaveErrorOf(SaveProblem::kSystem);
  error.system_message = words;
  error.system_code = code;
  error.kept = kept;
  error.kept_old = kept_old;
  return error;
}

// The system's failures, told in its words, or by number where it has none;
// where neither file could take the name, where the one kept is.
TEST(SaveErrorTextTest, TellsTheSystemsFailureAndTheFileKept) {
  const struct {
    const char* what;
    SaveError error;
    const char* reason;  // the box's lines after the path
  } cases[] = {
      {"the system's words", SystemError("Сбой устройства.", 31),
       "Сбой устройства."},
      {"a failure without words", SystemError("", 1392),
       "Ошибка Windows 1392."},
      {"an unforeseen failure", SystemError("", 0), "Непредвиденная ошибка."},
      {"the old file kept under the backup's name",
       SystemError("Сбой устройства.", 31, "C:\\x\\.dekluno-1.bak", true),
       "Сбой устройства.\r\nПрежний файл сохранен как:\r\n"
       "C:\\x\\.dekluno-1.bak"},
      {"the declaration kept under its temporary name",
       SystemError("Сбой устройства.", 31, "C:\\x\\.dekluno-1.tmp"),
       "Сбой устройства.\r\nДекларация сохранена как:\r\n"
       "C:\\x\\.dekluno-1.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        SaveErrorText("C:\\x\\out.xml", c.error),
        std::string("Не могу сохранить декларацию:\r\nC:\\x\\out.xml\r\n") +
            c.reason);
  }
}

}  // namespace
