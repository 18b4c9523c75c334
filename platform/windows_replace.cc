#include "platform/windows_replace.h"

namespace {

// The first pause of a wait for a program that holds a file.
constexpr uint32_t kFirstPauseMilliseconds = 10;

}  // namespace

uint32_t ReplacementAttributes(uint32_t now, uint32_t old) {
  constexpr uint32_t kKept =
      kAttributeHidden | kAttributeSystem | kAttributeNotContentIndexed;
  // "Normal" stands only for no attribute at all.
  return (now & ~kKept & ~kAttributeNormal) | (old & kKept) | kAttributeArchive;
}

bool FailedForHolder(ReplaceCalls& calls, uint32_t error,
                     const std::wstring& file) {
  return (error == kErrorSharingViolation || error == kErrorLockViolation ||
          error == kErrorUnableToMoveReplacement ||
          error == kErrorUnableToRemoveReplaced) &&
         calls.Held(file);
}

uint32_t RetryWhileHeld(ReplaceCalls& calls,
                        const std::vector<std::wstring>& files,
                        const std::function<uint32_t()>& call) {
  uint32_t waited = 0;
  uint32_t pause = kFirstPauseMilliseconds;
  for (;;) {
    const uint32_t error = call();
    if (error == 0 || waited >= kHeldWaitMilliseconds)
      return error;
    bool held = false;
    for (const std::wstring& file : files)
      held = held || FailedForHolder(calls, error, file);
    if (!held)
      return error;
    if (pause > kHeldWaitMilliseconds - waited)
      pause = kHeldWaitMilliseconds - waited;
    calls.Pause(pause);
    waited += pause;
    pause *= 2;
  }
}

uint32_t RemoveOwnFile(ReplaceCalls& calls, const std::wstring& path) {
  return RetryWhileHeld(calls, {path}, [&] { return calls.Delete(path); });
}

ReplaceOutcome ReplaceKeepingOne(ReplaceCalls& calls,
                                 const std::wstring& replaced,
                                 const std::wstring& replacement,
                                 const std::wstring& backup,
                                 const std::function<uint32_t()>& may_replace) {
  ReplaceOutcome outcome;
  // A file of the program's own goes; where a program holds it past the
  // wait, it is named.
  const auto remove = [&](const std::wstring& file) {
    if (RemoveOwnFile(calls, file) != 0 && calls.Exists(file))
      outcome.left = file;
  };
  // A program that holds the old file a moment (an indexer, a preview) is
  // waited for as one that holds the new file is.
  bool refused = false;
  const uint32_t error =
      RetryWhileHeld(calls, {replacement, replaced}, [&]() -> uint32_t {
        const uint32_t why_not = may_replace();
        refused = why_not != 0;
        return refused ? why_not
                       : calls.ReplaceFile(replaced, replacement, backup);
      });
  if (error == 0) {
    // The old file is no longer wanted.
    remove(backup);
    return outcome;
  }
  if (refused) {
    outcome.refused = true;
    remove(replacement);
    return outcome;
  }
  // With a backup name, every failure but ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
  // leaves both files under their own names. Where the name is taken, by
  // the old file as the system says, the new one goes. The name itself is
  // asked rather than the code trusted, so that a failure the system's
  // documentation does not list cannot lose the old file either.
  if (calls.Exists(replaced)) {
    outcome.error = error;
    outcome.replacement_held = FailedForHolder(calls, error, replacement);
    outcome.security_not_handed_on = error == kErrorAccessDenied;
    remove(replacement);
    return outcome;
  }
  // Nothing has the name, and the old file is under the backup name (after
  // _2): the new file takes the name where it can, else the old one takes it
  // back.
  const uint32_t move = RetryWhileHeld(
      calls, {replacement}, [&] { return calls.Move(replacement, replaced); });
  if (move == 0) {
    remove(backup);
    return outcome;
  }
  outcome.error = move;
  outcome.replacement_held = FailedForHolder(calls, move, replacement);
  if (calls.Exists(backup) && calls.Move(backup, replaced) == 0) {
    remove(replacement);
    return outcome;
  }
  // Neither takes the name: the old file stays under the backup name, or,
  // where the system did not put it there, the new file under its own.
  if (calls.Exists(backup)) {
    outcome.kept = backup;
    remove(replacement);
    return outcome;
  }
  outcome.kept = replacement;
  return outcome;
}
