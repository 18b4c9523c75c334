#include "app/save_message.h"

namespace {

// The reason in plain words, as the other boxes speak: in Russian.
const char* Reason(SaveProblem problem) {
  switch (problem) {
    case SaveProblem::kNoFolder:
      return "Папка не существует.";
    case SaveProblem::kReadOnly:
      return "Файл только для чтения.";
    case SaveProblem::kInUse:
      return "Файл открыт в другой программе.";
    case SaveProblem::kDiskFull:
      return "Нет места на диске.";
    case SaveProblem::kNoPermission:
      return "Нет прав на запись.";
    case SaveProblem::kIsReport:
      return "По этому пути находится сам DBF-отчет.";
    case SaveProblem::kIsOpzFile:
      return "По этому пути находится файл OPZ.";
    case SaveProblem::kIsDbfTable:
      return "По этому пути находится таблица DBF.";
    case SaveProblem::kNotAFile:
      return "По этому пути находится папка или устройство, а не файл.";
    case SaveProblem::kUnsafeLink:
      return "Путь ведет через символическую ссылку другого пользователя "
             "в общей папке.";
    case SaveProblem::kLinkLoop:
      return "Символические ссылки в пути замыкаются в круг.";
    case SaveProblem::kAclNotKept:
      return "Не могу перенести права доступа к файлу.";
    case SaveProblem::kNoFreeName:
      return "Все имена файлов за сутки заняты.";
    case SaveProblem::kOutOfMemory:
      return "Недостаточно памяти.";
    case SaveProblem::kNone:
    case SaveProblem::kSystem:
      break;
  }
  return "Непредвиденная ошибка.";
}

}  // namespace

std::string SaveErrorText(const std::string& full_path,
                          const SaveError& error) {
  std::string text = "Не могу сохранить декларацию:\r\n";
  text += full_path;
  text += "\r\n";
  if (error.problem == SaveProblem::kSystem && !error.system_message.empty())
    text += error.system_message;
  else
    text += Reason(error.problem);
  return text;
}
