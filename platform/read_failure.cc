#include "platform/read_failure.h"

std::string_view ReadFailureText(ReadStatus status) {
  switch (status) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kNotFound:
      return "Файл не найден.";
    case ReadStatus::kInUse:
      // The common case on Windows: the program that made the file still
      // has it open.
      return "Файл открыт в другой программе. Закройте ее и попробуйте снова.";
    case ReadStatus::kNoPermission:
      return "Нет прав на чтение файла.";
    case ReadStatus::kNotAFile:
      return "По этому пути находится папка или устройство, а не файл.";
    case ReadStatus::kCannotOpen:
      break;
  }
  return "Файл не удалось прочитать.";
}
