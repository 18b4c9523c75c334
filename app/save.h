// The save of a declaration: where it goes, what it may take the place of,
// and the judge of that path once more right before the replace. The rules
// live here, over the platform's primitives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"

/// The folder where declarations go when no output path is given.
inline constexpr char kDefaultFolder[] = "C:\\opz\\xml";

/// Judges the first kJudgedHeadSize bytes (all of a shorter file) of an
/// existing file that a file is to replace: kNone where it may, else why
/// not.
using TargetJudge = SaveProblem (*)(std::string_view head);

/// Puts the complete file `out` at `path`, in the folder `out` was started
/// in, where the run found the file `expected` (null: nothing). The path is
/// judged again, a link there not followed: where nothing has it, the file
/// takes the name unless something takes it meanwhile, which stays, refused
/// as `judge` refuses it (or as changed where `judge` would take it).
/// Otherwise the file there is replaced only when, right before the
/// replace, it is still the file `expected` and `judge` still takes its
/// first bytes. kNone once the file has its name; otherwise the caller drops
/// `out`, which removes it.
SaveError ReplaceJudged(Platform& platform, OutputFile& out,
                        const std::string& path, const FileId* expected,
                        TargetJudge judge);

/// Where a declaration goes, as judged before it is made.
struct SaveTarget {
  /// The folder it is made in.
  std::string folder;
  /// The named path, links followed; empty for a name in the default folder.
  std::string path;
  /// The file at `path` when it was judged; none where nothing was there.
  std::optional<FileId> existing;
};

/// Judges where the declaration of the report at `report` goes: to `*named`,
/// or where that is null, under a new name in kDefaultFolder. A named path
/// is replaced; where it is a symbolic link, the file the link points to
/// is, and the link stays. It never takes the place of an input of the run,
/// and only ever of an earlier declaration or an empty file. kNone, with
/// `target` set, where it may go there.
SaveError JudgeTarget(Platform& platform, const std::string& report,
                      const std::string* named, SaveTarget* target);

/// Starts the declaration's temporary file in `target`'s folder; null, with
/// `error` set, where it cannot be made.
std::unique_ptr<OutputFile> StartOutput(Platform& platform,
                                        const SaveTarget& target,
                                        SaveError* error);

/// Gives the complete file `out` its place: the named path of `target`, or
/// in the default folder the name of the clock's time `now`, or of the next
/// free second. In the default folder, sets `path` to the name it took, or
/// was to take. kNone where it went there; otherwise the file is gone.
SaveError PlaceOutput(Platform& platform, OutputFile& out,
                      const SaveTarget& target, const LocalTime& now,
                      std::string* path);
