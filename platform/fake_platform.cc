/*
 * Simulates the file system, clock and message boxes in memory, with files, links, folders and
 * permissions held in containers keyed by the path's exact text. A save starts at CreateOutput,
 * whose object gathers bytes on its own and touches the file map only when PlaceIfFree or Replace
 * succeeds. Limits, locks and hooks set on the platform make chosen steps fail or change the scene
 * midway. Output objects and platform share open_outputs, which LookAt and ShowMessage read to
 * know whether a save is under way.
 */
#include "platform/fake_platform.h"

#include <new>

#include "platform/permissions.h"
#include "text/name_case.h"

namespace {

// Stands for a temporary file in one folder that gets its final name at most once. It keeps a
// plain pointer to the platform, which therefore has to outlive it.
class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakePlatform* platform, std::string folder)
      : platform_(platform), folder_(std::move(folder)) {
    ++platform_->open_outputs;
  }
  // An output dropped without being placed leaves no file, but must still be taken off the count.
  ~FakeOutputFile() override { Close(); }

  // Takes a block whole or not at all. A negative limit means no limit. With memory_left_writing
  // at 10, a block of 6 leaves 4, and a second block of 6 throws with the 4 and the contents
  // unchanged.
  bool Write(std::string_view bytes) override {
    if (failed_)
      return false;
    if (platform_->memory_left_writing >= 0) {
      if (static_cast<long long>(bytes.size()) > platform_->memory_left_writing)
        throw std::bad_alloc();
      platform_->memory_left_writing -= static_cast<long long>(bytes.size());
    }
    if (platform_->space_left >= 0) {
      if (static_cast<long long>(bytes.size()) > platform_->space_left) {
        // The disk counts as full from here on, and failed_ makes later writes and any placing
        // fail too, so a truncated file can never get a name.
        platform_->space_left = 0;
        failed_ = true;
        return false;
      }
      platform_->space_left -= static_cast<long long>(bytes.size());
    }
    contents_.append(bytes);
    return true;
  }

  // A taken name leaves the output open and the error untouched, so the caller can try another
  // name with the same contents. Any other failure closes the output for good.
  PlaceResult PlaceIfFree(const std::string& path, SaveError* error) override {
    SaveProblem problem = Unplaceable(path);
    if (problem == SaveProblem::kNone) {
      const auto& p = *platform_;
      if (p.files.count(path) || p.links.count(path) || p.folders.count(path))
        return PlaceResult::kNameTaken;
      GiveNewFilePermissions(path);
      Place(path);
      return PlaceResult::kPlaced;
    }
    error->problem = problem;
    Close();
    return PlaceResult::kFailed;
  }

  // The order matters: recheck runs only if the output can be placed at all, and the obstacles at
  // the target are looked at after it, so changes made during recheck are seen. A failure at any
  // stage closes the output and leaves the old file in place.
  bool Replace(const std::string& path,
               const std::function<SaveError()>& recheck,
               SaveError* error) override {
    SaveProblem problem = Unplaceable(path);
    if (problem == SaveProblem::kNone) {
      *error = recheck();
      problem = error->problem;
    }
    if (problem == SaveProblem::kNone)
      problem = Kept(path);
    if (problem != SaveProblem::kNone) {
      error->problem = problem;
      Close();
      return false;
    }
    // The replaced file's permissions and access list carry over, as far as
    // they can without granting more.
    const FakePlatform& p = *platform_;
    // A file without a recorded mode counts as having kNewFileMode. Root can keep both owner and
    // group, others only what the flags allow. The access list needs no step, as its entry is
    // keyed by the path and simply stays.
    auto mode = platform_->modes.find(path);
    platform_->modes[path] = KeptMode(
        mode == p.modes.end() ? FakePlatform::kNewFileMode : mode->second,
        p.root || p.owner_kept, p.root || p.group_kept);
    Place(path);
    return true;
  }

 private:
  // Why the file cannot be given the name `path` at all: its writes failed,
  // it is placed already or was started in another folder, or its folder
  // has gone. kNone where it can.
  SaveProblem Unplaceable(const std::string& path) const {
    if (failed_)
      return SaveProblem::kDiskFull;
    // Folders are compared as text, so the path must spell its folder just as CreateOutput was
    // given it.
    if (done_ || platform_->FolderOf(path) != folder_)
      return SaveProblem::kSystem;
    // CreateOutput has checked this already, but the folder may have been removed since.
    if (!platform_->folders.count(folder_))
      return SaveProblem::kNoFolder;
    return SaveProblem::kNone;
  }

  // Why the file at `path` stays as it is, as the system would keep it:
  // kNone where it may be replaced.
  SaveProblem Kept(const std::string& path) const {
    const FakePlatform& p = *platform_;
    if (p.read_only.count(path))
      return SaveProblem::kReadOnly;
    if (p.in_use.count(path))
      return SaveProblem::kInUse;
    if (p.mount_points.count(path))
      return SaveProblem::kMountPoint;
    // Being listed in acl_not_kept has no effect on a file that has no access list.
    if (p.acls.count(path) && p.acl_not_kept.count(path))
      return SaveProblem::kAclNotKept;
    return SaveProblem::kNone;
  }

  // The permissions of a new file at `path`: those its folder's default
  // access list gives, or else kNewFileMode and no list.
  void GiveNewFilePermissions(const std::string& path) {
    // Without a default list, entries left by an earlier file of the same name are erased, or the
    // new file would inherit them.
    auto folder_acl = platform_->default_acls.find(folder_);
    if (folder_acl == platform_->default_acls.end()) {
      platform_->modes.erase(path);
      platform_->acls.erase(path);
      return;
    }
    platform_->modes[path] = folder_acl->second.mode;
    platform_->acls[path] = folder_acl->second.acl;
  }

  void Place(const std::string& path) {
    // A rename over a symbolic link replaces the link itself.
    platform_->links.erase(path);
    platform_->files[path] = std::move(contents_);
    // The new file is a different one under the old name, so the id recorded for the old one must
    // not pass to it.
    platform_->file_ids.erase(path);
    Close();
  }

  // May be called repeatedly: done_ lets the count drop only once, though both placing and the
  // destructor come here.
  void Close() {
    if (!done_)
      --platform_->open_outputs;
    done_ = true;
  }

  FakePlatform* platform_;
  std::string folder_;
  std::string contents_;
  bool failed_ = false;
  bool done_ = false;
};

}  // namespace

FakePlatform::FakePlatform() = default;

// The maps tell upper from lower case, so a plain lookup would miss "A.XML" when asked for
// "a.xml"; hence the walk through all three.
bool FakePlatform::NameTakenInAnyCase(const std::string& path) {
  auto same = [&path](const std::string& other) {
    return NamesEqualIgnoringCase(other, path);
  };
  for (const auto& file : files)
    if (same(file.first))
      return true;
  for (const auto& link : links)
    if (same(link.first))
      return true;
  for (const std::string& folder : folders)
    if (same(folder))
      return true;
  return false;
}

bool FakePlatform::LookAt(const std::string& path, NameState* state,
                          SaveError*) {
  // Lets a test change the files between the start of a save and this look. It has to run before
  // the state is read, or the change would go unnoticed.
  if (open_outputs > 0 && before_replace)
    before_replace();
  *state = NameState();
  // Links come first and are not followed, so a link to a file or folder is reported as a link. A
  // missing name is a state as well, not a failure.
  if (links.count(path))
    state->kind = NameState::kLink;
  else if (folders.count(path))
    state->kind = NameState::kNotAFile;
  else if (!files.count(path))
    state->kind = NameState::kNothing;
  else if (locked.count(path))
    state->kind = NameState::kUnreadable;
  else {
    state->kind = NameState::kFile;
    state->id = IdOf(path);
    state->head = files[path].substr(0, kJudgedHeadSize);
  }
  return true;
}

void FakePlatform::ShowMessage(std::string_view title, std::string_view text,
                               BoxIcon icon) {
  // Noting the open outputs shows later whether the box came up while a save was unfinished.
  boxes.push_back(
      Box{std::string(title), std::string(text), icon, open_outputs});
}

bool FakePlatform::Now(LocalTime* now) {
  // Failed readings count too. Once the list is used up its last time repeats: two entries give
  // the first, the second, then the second again. The list must have an entry unless clock_fails
  // is set.
  size_t i = static_cast<size_t>(clock_reads++);
  if (clock_fails)
    return false;
  *now = clock[i < clock.size() ? i : clock.size() - 1];
  return true;
}

// Accepts either slash: "C:\a\b.xml" gives "C:\a", and a bare "b.xml" gives an empty string, which
// PathInFolder turns back into the bare name.
std::string FakePlatform::FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FakePlatform::PathInFolder(const std::string& folder,
                                       const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

std::string FakePlatform::FullPath(const std::string& path) {
  // A colon in second place or a leading backslash makes a path absolute; a leading forward slash
  // does not.
  const bool absolute = (path.size() >= 2 && path[1] == ':') ||
                        (!path.empty() && path[0] == '\\');
  return absolute ? path : PathInFolder(current_folder, path);
}

// The target need not exist, since a link may lead to a file still to be created; only a folder at
// the end is refused.
bool FakePlatform::FollowLinks(const std::string& path, std::string* target,
                               SaveError* error) {
  if (!EndOfLinks(path, target, error))
    return false;
  if (folders.count(*target)) {
    error->problem = SaveProblem::kNotAFile;
    return false;
  }
  return true;
}

// Follows links that stand for the whole path, not for a folder within it. One planted link
// anywhere in the chain stops the walk, and on failure `end` is left alone.
bool FakePlatform::EndOfLinks(const std::string& path, std::string* end,
                              SaveError* error) const {
  std::string at = path;
  // The extra round is for finding that the end is no link: if kMaxLinks were 2, a to b to c would
  // still succeed, and a third link would count as a loop.
  for (int i = 0; i <= kMaxLinks; ++i) {
    auto link = links.find(at);
    if (link == links.end()) {
      *end = at;
      return true;
    }
    if (planted_links.count(at)) {
      error->problem = SaveProblem::kUnsafeLink;
      return false;
    }
    at = link->second;
  }
  error->problem = SaveProblem::kLinkLoop;
  return false;
}

// Two equal names with nothing behind them are not the same file, and a chain that cannot be
// followed gives false.
bool FakePlatform::SameFile(const std::string& a, const std::string& b) {
  std::string file_a, file_b;
  SaveError ignored;
  return EndOfLinks(a, &file_a, &ignored) && EndOfLinks(b, &file_b, &ignored) &&
         file_a == file_b &&
         (files.count(file_a) > 0 || folders.count(file_a) > 0);
}

bool FakePlatform::FileExists(const std::string& path) {
  return files.count(path) > 0;
}

// Hands out a pointer into the file map without copying, good only while that entry stays
// unchanged. Existence is tested before locks, so a locked name without a file is reported as not
// found or as a folder.
ReadStatus FakePlatform::Open(const std::string& path,
                              const std::string** contents) const {
  auto it = files.find(path);
  if (it == files.end())
    return folders.count(path) ? ReadStatus::kNotAFile : ReadStatus::kNotFound;
  if (auto why = locked.find(path); why != locked.end())
    return why->second;
  *contents = &it->second;
  return ReadStatus::kOk;
}

ReadStatus FakePlatform::ReadFile(const std::string& path, bool exclusive,
                                  ByteBlock* contents) {
  // Recorded before anything can fail, so that attempts which throw or find nothing show up too.
  reads.emplace_back(path, exclusive);
  if (path == memory_runs_out_reading)
    throw std::bad_alloc();
  const std::string* file = nullptr;
  ReadStatus status = Open(path, &file);
  if (status == ReadStatus::kOk)
    *contents = ByteBlock::CopyOf(*file);
  return status;
}

// The size reported is that of the whole file, even where the head is cut short. `id` may be null,
// and no result is set on failure.
ReadStatus FakePlatform::ReadHead(const std::string& path, size_t size,
                                  std::string* head, uint64_t* file_size,
                                  FileId* id) {
  head_reads.push_back(path);
  const std::string* file = nullptr;
  ReadStatus status = Open(path, &file);
  if (status == ReadStatus::kOk) {
    *head = file->substr(0, size);
    *file_size = file->size();
    if (id)
      *id = IdOf(path);
  }
  return status;
}

// The request is recorded even if it is refused. The caller owns the object returned, and nothing
// shows up among the files until it is placed.
std::unique_ptr<OutputFile> FakePlatform::CreateOutput(
    const std::string& folder, bool replacing, SaveError* error) {
  outputs_replacing.push_back(replacing);
  if (!folders.count(folder)) {
    error->problem = SaveProblem::kNoFolder;
    return nullptr;
  }
  if (closed_folders.count(folder)) {
    error->problem = SaveProblem::kNoPermission;
    return nullptr;
  }
  return std::make_unique<FakeOutputFile>(this, folder);
}
