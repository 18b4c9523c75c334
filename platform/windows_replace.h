// How a finished file takes the place of an existing one on Windows so that
// no failure loses both: decided here, over the few file calls it makes, so
// that tests can stand in for each way those calls fail.
#pragma once

#include <cstdint>
#include <string>

/// The system's error codes (winerror.h) that a replacement tells apart.
inline constexpr uint32_t kErrorUnableToRemoveReplaced = 1175;
inline constexpr uint32_t kErrorUnableToMoveReplacement = 1176;
inline constexpr uint32_t kErrorUnableToMoveReplacement2 = 1177;

/// The file calls a replacement makes, abstract so that tests can stand in
/// for the system. Each returns 0, or the system's error code.
class ReplaceCalls {
 public:
  virtual ~ReplaceCalls() = default;
  /// ReplaceFileW: the file `replacement` takes the name `replaced`, whose
  /// file goes under the free name `backup` in the same folder.
  virtual uint32_t ReplaceFile(const std::wstring& replaced,
                               const std::wstring& replacement,
                               const std::wstring& backup) = 0;
  /// MoveFileExW, never replacing: the file `from` takes the free name `to`
  /// in the same folder, on disk when the call returns.
  virtual uint32_t Move(const std::wstring& from, const std::wstring& to) = 0;
  /// DeleteFileW.
  virtual uint32_t Delete(const std::wstring& path) = 0;
  /// True when a file has the name `path`; false when none has, or the
  /// system cannot say.
  virtual bool Exists(const std::wstring& path) = 0;
};

/// How a replacement ended.
struct ReplaceOutcome {
  /// 0 once the new file has the name; else the error that kept it out.
  uint32_t error = 0;
  /// With an error, where neither file could take the name: the name of the
  /// one kept (the old file's backup, else the new file); otherwise empty.
  std::wstring kept;
};

/// Puts the file `replacement` in the place of the existing file `replaced`,
/// keeping the old file under `backup` (a free name in the same folder)
/// until the new one has the name. Whatever fails, one of the two ends under
/// the name `replaced`, the new one where it can, and the other is removed;
/// only where neither can take the name is one kept under its own.
ReplaceOutcome ReplaceKeepingOne(ReplaceCalls& calls,
                                 const std::wstring& replaced,
                                 const std::wstring& replacement,
                                 const std::wstring& backup);
