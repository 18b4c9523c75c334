/*
 * Builds the Russian texts for a failed save and for the program's own files that stay behind.
 * SaveErrorText joins its parts in a fixed order: heading, path, reason, then the place of a file
 * that was kept. Reason gives the fixed sentence for a problem, while a kSystem failure is told
 * first by the system's own words or number. LeftFilesText works apart from these and only fits
 * its wording to one file or several.
 */
#include "app/save_message.h"

namespace {

// The reason in plain words, as the other boxes speak: in Russian.
const char* Reason(SaveProblem problem) {
  // Without a default label, a compiler that warns about unhandled enumerators can point out a new
  // SaveProblem that has no sentence here. Such a value would still get the general text at the
  // end, never a null pointer.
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
      // Mostly a second report, dropped on the program with the first.
      return "По этому пути находится таблица DBF. Программа переводит один "
             "отчет за раз: перетаскивайте на значок программы каждый отчет "
             "отдельно.";
    case SaveProblem::kNotDeclaration:
      return "По этому пути находится файл, который не является декларацией. "
             "Программа заменяет только прежнюю декларацию или пустой файл.";
    case SaveProblem::kTargetChanged:
      return "Пока создавалась декларация, по этому пути появился другой "
             "файл или файл был изменен. Он оставлен как есть: проверьте, "
             "что это за файл, и запустите программу снова.";
    // JudgeTarget gives this for a read that fails in any way but "not found", so the sentence
    // offers two possible causes.
    case SaveProblem::kUnreadable:
      return "Не могу прочитать файл по этому пути, чтобы проверить, что это "
             "декларация: нет прав на чтение, или он открыт в другой "
             "программе.";
    case SaveProblem::kNotAFile:
      return "По этому пути находится папка или устройство, а не файл.";
    case SaveProblem::kMountPoint:
      return "По этому пути подключен другой файл или диск (точка "
             "монтирования): заменить его нельзя.";
    case SaveProblem::kEmptyPath:
      return "Путь к файлу декларации пуст: вторым аргументом передана "
             "пустая строка.";
    case SaveProblem::kUnsafeLink:
      return "Путь ведет через символическую ссылку другого пользователя "
             "в общей папке.";
    case SaveProblem::kLinkLoop:
      return "Символические ссылки в пути замыкаются в круг.";
    case SaveProblem::kAclNotKept:
      return "Не могу перенести права доступа к файлу.";
    // PlaceOutput tries 24 * 60 * 60 = 86400 names, one per second from the clock's time on, hence
    // a whole day in the text.
    case SaveProblem::kNoFreeName:
      return "Все имена файлов за сутки заняты.";
    case SaveProblem::kBadClock:
      return "Часы компьютера показывают недопустимую дату.";
    case SaveProblem::kOutOfMemory:
      return "Недостаточно памяти.";
    case SaveProblem::kTemporaryHeld:
      return "Временный файл декларации открыт в другой программе "
             "(например, в антивирусе). Запустите программу снова.";
    case SaveProblem::kStreamName:
      return "Двоеточие в имени файла: Windows понимает такое имя как поток "
             "внутри файла, а не как файл. Уберите двоеточие из имени.";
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
  // An empty path is no line to show.
  if (!full_path.empty()) {
    text += full_path;
    text += "\r\n";
  }
  // Words win over the number: an empty message with code 1392 gives "Ошибка Windows 1392.", and
  // with code 0 the general sentence from Reason.
  if (error.problem != SaveProblem::kSystem)
    text += Reason(error.problem);
  else if (!error.system_message.empty())
    text += error.system_message;
  else if (error.system_code != 0)
    text += "Ошибка Windows " + std::to_string(error.system_code) + ".";
  else
    text += Reason(error.problem);
  // Added whatever the problem was. The reason ends without a line break, so both headings begin
  // with one.
  if (!error.kept.empty()) {
    text += error.kept_old ? "\r\nПрежний файл сохранен как:\r\n"
                           : "\r\nДекларация сохранена как:\r\n";
    text += error.kept;
  }
  return text;
}

std::string LeftFilesText(const std::vector<std::string>& full_paths) {
  const bool one = full_paths.size() == 1;
  std::string text = one ? "Не могу удалить служебный файл программы:\r\n"
                         : "Не могу удалить служебные файлы программы:\r\n";
  for (const std::string& path : full_paths)
    text += path + "\r\n";
  // Each path above has ended its own line, so this sentence needs no break before it.
  text += one ? "Он открыт в другой программе (например, в антивирусе). "
                "Этот файл можно удалить."
              : "Они открыты в другой программе (например, в антивирусе). "
                "Эти файлы можно удалить.";
  return text;
}
