#include "platform/windows_replace.h"

ReplaceOutcome ReplaceKeepingOne(ReplaceCalls& calls,
                                 const std::wstring& replaced,
                                 const std::wstring& replacement,
                                 const std::wstring& backup) {
  const uint32_t error = calls.ReplaceFile(replaced, replacement, backup);
  if (error == 0) {
    // The old file is no longer wanted; where it cannot be removed it only
    // stays beside the declaration.
    calls.Delete(backup);
    return {};
  }
  // With a backup name, every failure but ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
  // leaves both files under their own names. Where the name is taken, by
  // the old file as the system says, the new one goes. The name itself is
  // asked rather than the code trusted, so that a failure the system's
  // documentation does not list cannot lose the old file either.
  if (calls.Exists(replaced)) {
    calls.Delete(replacement);
    return {error, {}};
  }
  // Nothing has the name, and the old file is under the backup name (after
  // _2): the new file takes the name where it can, else the old one takes it
  // back.
  const uint32_t move = calls.Move(replacement, replaced);
  if (move == 0) {
    calls.Delete(backup);
    return {};
  }
  if (calls.Exists(backup) && calls.Move(backup, replaced) == 0) {
    calls.Delete(replacement);
    return {move, {}};
  }
  // Neither takes the name: the old file stays under the backup name, or,
  // where the system did not put it there, the new file under its own.
  if (calls.Exists(backup)) {
    calls.Delete(replacement);
    return {move, backup};
  }
  return {move, replacement};
}
