#include "platform/fake_platform.h"

#include <new>

#include "platform/permissions.h"
#include "text/name_case.h"

namespace {

class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakePlatform* platform, std::string folder)
      : platform_(platform), folder_(std::move(folder)) {
    ++platform_->open_outputs;
  }
  ~FakeOutputFile() override { Close(); }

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
        platform_->space_left = 0;
        failed_ = true;
        return false;
      }
      platform_->space_left -= static_cast<long long>(bytes.size());
    }
    contents_.append(bytes);
    return true;
  }

  bool Replace(const std::string& path, const FileId* expected,
               TargetJudge judge, SaveError* error) override {
    // Whatever comes to the path between the run's check and the replace.
    if (platform_->before_replace)
      platform_->before_replace();
    const SaveProblem judged = platform_->files.count(path)
                                   ? JudgeAgain(path, expected, judge)
                                   : SaveProblem::kNone;
    SaveProblem problem = SaveProblem::kNone;
    if (failed_)
      problem = SaveProblem::kDiskFull;
    else if (done_ || platform_->FolderOf(path) != folder_)
      problem = SaveProblem::kSystem;
    else if (!platform_->folders.count(folder_))
      problem = SaveProblem::kNoFolder;
    else if (platform_->folders.count(path))
      problem = SaveProblem::kNotAFile;
    else if (judged != SaveProblem::kNone)
      problem = judged;
    else if (platform_->read_only.count(path))
      problem = SaveProblem::kReadOnly;
    else if (platform_->in_use.count(path))
      problem = SaveProblem::kInUse;
    else if (platform_->mount_points.count(path))
      problem = SaveProblem::kMountPoint;
    else if (platform_->acls.count(path) && platform_->acl_not_kept.count(path))
      problem = SaveProblem::kAclNotKept;
    if (problem != SaveProblem::kNone) {
      error->problem = problem;
      Close();
      return false;
    }
    // The replaced file's permissions and access list carry over, as far as
    // they can without granting more; a new file gets its own.
    if (platform_->files.count(path)) {
      auto mode = platform_->modes.find(path);
      platform_->modes[path] =
          KeptMode(mode == platform_->modes.end() ? FakePlatform::kNewFileMode
                                                  : mode->second,
                   platform_->root || platform_->owner_kept,
                   platform_->root || platform_->group_kept);
    } else {
      GiveNewFilePermissions(path);
    }
    Place(path);
    return true;
  }

  PlaceResult PlaceNew(const std::string& name, SaveError* error) override {
    if (failed_ || done_ || !platform_->folders.count(folder_)) {
      error->problem =
          failed_ ? SaveProblem::kDiskFull : SaveProblem::kNoFolder;
      Close();
      return PlaceResult::kFailed;
    }
    const std::string path = platform_->PathInFolder(folder_, name);
    if (NameTaken(path))
      return PlaceResult::kNameTaken;
    GiveNewFilePermissions(path);
    Place(path);
    return PlaceResult::kPlaced;
  }

 private:
  // Judges the file at `path` again, as the real save does right before
  // its rename: kNone where it is still `expected` (null: no file was
  // there) and `judge` still takes its first bytes; else the problem
  // `judge` finds, or kTargetChanged.
  SaveProblem JudgeAgain(const std::string& path, const FileId* expected,
                         TargetJudge judge) {
    if (platform_->locked.count(path))
      return SaveProblem::kUnreadable;
    const SaveProblem judged = judge(
        std::string_view(platform_->files[path]).substr(0, kJudgedHeadSize));
    if (judged != SaveProblem::kNone)
      return judged;
    return expected && platform_->IdOf(path) == *expected
               ? SaveProblem::kNone
               : SaveProblem::kTargetChanged;
  }

  // True when a file, a folder or a link has the name `path`, in any letter
  // case.
  bool NameTaken(const std::string& path) const {
    auto same = [&path](const std::string& other) {
      return NamesEqualIgnoringCase(other, path);
    };
    for (const auto& file : platform_->files)
      if (same(file.first))
        return true;
    for (const auto& link : platform_->links)
      if (same(link.first))
        return true;
    for (const std::string& folder : platform_->folders)
      if (same(folder))
        return true;
    return false;
  }

  // The permissions of a new file at `path`: those its folder's default
  // access list gives, or else kNewFileMode and no list.
  void GiveNewFilePermissions(const std::string& path) {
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
    platform_->file_ids.erase(path);
    Close();
  }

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

void FakePlatform::ShowMessage(std::string_view title, std::string_view text,
                               BoxIcon icon) {
  boxes.push_back(
      Box{std::string(title), std::string(text), icon, open_outputs});
}

bool FakePlatform::Now(LocalTime* now) {
  size_t i = static_cast<size_t>(clock_reads++);
  if (clock_fails)
    return false;
  *now = clock[i < clock.size() ? i : clock.size() - 1];
  return true;
}

std::string FakePlatform::FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FakePlatform::PathInFolder(const std::string& folder,
                                       const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

std::string FakePlatform::FullPath(const std::string& path) {
  const bool absolute = (path.size() >= 2 && path[1] == ':') ||
                        (!path.empty() && path[0] == '\\');
  return absolute ? path : PathInFolder(current_folder, path);
}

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

bool FakePlatform::EndOfLinks(const std::string& path, std::string* end,
                              SaveError* error) const {
  std::string at = path;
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
  reads.emplace_back(path, exclusive);
  if (path == memory_runs_out_reading)
    throw std::bad_alloc();
  const std::string* file = nullptr;
  ReadStatus status = Open(path, &file);
  if (status == ReadStatus::kOk)
    *contents = ByteBlock::CopyOf(*file);
  return status;
}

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
