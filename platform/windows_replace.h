// How a finished file takes the place of an existing one on Windows so that
// no failure loses both, and how the program's own file is placed and
// removed while another program (an antivirus, an indexer) may hold it:
// decided here, over the few file calls it makes, so that tests can stand in
// for each way those calls fail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The system's error codes (winerror.h) that a replacement tells apart.
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorLockViolation = 33;
inline constexpr uint32_t kErrorUnableToRemoveReplaced = 1175;
inline constexpr uint32_t kErrorUnableToMoveReplacement = 1176;
inline constexpr uint32_t kErrorUnableToMoveReplacement2 = 1177;

/// The file attributes (winnt.h) a replacement sets.
inline constexpr uint32_t kAttributeHidden = 0x2;
inline constexpr uint32_t kAttributeSystem = 0x4;
inline constexpr uint32_t kAttributeArchive = 0x20;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeNotContentIndexed = 0x2000;

/// The attributes the new file that has replaced a file with the attributes
/// `old` is to have, where it has `now`: those a user sets (hidden, system,
/// not indexed) as the old file had them, and the archive bit, as any file
/// newly written has it, so that a backup that goes by that bit takes it.
uint32_t ReplacementAttributes(uint32_t now, uint32_t old);

/// How long in all, in milliseconds, a call on the program's own file waits
/// for another program that holds it (a scanner that opened the file just
/// written) before the call's failure stands: long enough for a scan, short
/// enough that a user does not wonder.
inline constexpr uint32_t kHeldWaitMilliseconds = 2000;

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
  /// True when another program has the file `path` open, so that it cannot
  /// be opened sharing it with nobody.
  virtual bool Held(const std::wstring& path) = 0;
  /// Waits `milliseconds`.
  virtual void Pause(uint32_t milliseconds) = 0;
};

/// True when `error`, the failure of a call on the file `file`, comes of
/// another program holding `file`: a sharing or lock violation, or a
/// replacement that could not move it or remove the file it replaces, while
/// `file` is held.
bool FailedForHolder(ReplaceCalls& calls, uint32_t error,
                     const std::wstring& file);

/// Makes `call` (0, or the system's error) until it succeeds, fails for
/// anything but another program holding one of `files`, or the pauses
/// between its tries, each twice the last, add up to kHeldWaitMilliseconds;
/// its last result.
uint32_t RetryWhileHeld(ReplaceCalls& calls,
                        const std::vector<std::wstring>& files,
                        const std::function<uint32_t()>& call);

/// Removes the program's own file `path`, waiting as RetryWhileHeld does
/// for a program that holds it: 0, or the error that kept it.
uint32_t RemoveOwnFile(ReplaceCalls& calls, const std::wstring& path);

/// How a replacement ended.
struct ReplaceOutcome {
  /// 0 once the new file has the name; else the error that kept it out.
  uint32_t error = 0;
  /// With no error either: `may_replace` refused the file at the name, which
  /// stays as it is.
  bool refused = false;
  /// With an error: it came of another program holding the new file, past
  /// the wait, and not of anything about the old file.
  bool replacement_held = false;
  /// With an error: the system refused access though the old file could be
  /// opened for writing and removal, and both files keep their names: its
  /// security could not be handed on (ReplaceFileW asks WRITE_DAC, which a
  /// share granting "Change" but not "Full control" refuses).
  bool security_not_handed_on = false;
  /// With an error, where neither file could take the name: the name of the
  /// one kept (the old file's backup, else the new file); otherwise empty.
  std::wstring kept;
  /// The program's own file that was to go and that another program held
  /// past the wait: the old file's backup once the new file has the name,
  /// or the new file where it does not; otherwise empty.
  std::wstring left;
};

/// What `may_replace` returns where the file at the name may not be
/// replaced as it is (it is no longer the file judged), rather than an
/// error of the system's.
inline constexpr uint32_t kReplaceRefused = 0xFFFFFFFF;

/// Puts the file `replacement` in the place of the existing file `replaced`,
/// keeping the old file under `backup` (a free name in the same folder)
/// until the new one has the name. Right before each try, `may_replace`
/// says whether the file at `replaced` may still be replaced: 0 where it
/// may (it is still the file judged, and may be opened for writing and
/// removal), kReplaceRefused where it is not the file judged, or the
/// system's error that kept it from being opened so. The tries go on while
/// another program holds `replacement` or `replaced`. Whatever fails, one
/// of the two ends under the name `replaced`, the new one where it can, and
/// the other is removed, waiting for a program that holds it; only where
/// neither can take the name is one kept under its own.
ReplaceOutcome ReplaceKeepingOne(ReplaceCalls& calls,
                                 const std::wstring& replaced,
                                 const std::wstring& replacement,
                                 const std::wstring& backup,
                                 const std::function<uint32_t()>& may_replace);
