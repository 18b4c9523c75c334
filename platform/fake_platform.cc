#include "platform/fake_platform.h"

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

  bool Replace(const std::string& path) override {
    if (failed_ || done_ || platform_->FolderOf(path) != folder_ ||
        platform_->folders.count(path) || platform_->read_only.count(path) ||
        !platform_->folders.count(folder_)) {
      Close();
      return false;
    }
    // The replaced file's permissions carry over; a new file gets its own.
    Place(path);
    return !platform_->folder_sync_fails;
  }

  PlaceResult PlaceNew(const std::string& name) override {
    if (failed_ || done_ || !platform_->folders.count(folder_)) {
      Close();
      return PlaceResult::kFailed;
    }
    const std::string path = folder_.empty() ? name : folder_ + "\\" + name;
    if (platform_->files.count(path) || platform_->folders.count(path) ||
        platform_->links.count(path))
      return PlaceResult::kNameTaken;
    platform_->modes.erase(path);
    Place(path);
    return platform_->folder_sync_fails ? PlaceResult::kFailed
                                        : PlaceResult::kPlaced;
  }

 private:
  void Place(const std::string& path) {
    // A rename over a symbolic link replaces the link itself.
    platform_->links.erase(path);
    platform_->files[path] = std::move(contents_);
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
  boxes.push_back(Box{std::string(title), std::string(text), icon});
}

LocalTime FakePlatform::Now() {
  size_t i = static_cast<size_t>(clock_reads++);
  return clock[i < clock.size() ? i : clock.size() - 1];
}

std::string FakePlatform::FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool FakePlatform::FollowLinks(const std::string& path, std::string* target) {
  std::string at = path;
  for (int i = 0; i <= kMaxLinks; ++i) {
    auto link = links.find(at);
    if (link == links.end()) {
      *target = at;
      return true;
    }
    at = link->second;
  }
  return false;
}

bool FakePlatform::SameFile(const std::string& a, const std::string& b) {
  std::string file_a, file_b;
  return FollowLinks(a, &file_a) && FollowLinks(b, &file_b) &&
         file_a == file_b && files.count(file_a) > 0;
}

bool FakePlatform::FileExists(const std::string& path) {
  return files.count(path) > 0;
}

ReadStatus FakePlatform::ReadFile(const std::string& path, bool exclusive,
                                  std::string* contents) {
  reads.emplace_back(path, exclusive);
  auto it = files.find(path);
  if (it == files.end())
    return ReadStatus::kNotFound;
  if (locked.count(path))
    return ReadStatus::kCannotOpen;
  *contents = it->second;
  return ReadStatus::kOk;
}

std::unique_ptr<OutputFile> FakePlatform::CreateOutput(
    const std::string& folder) {
  if (!folders.count(folder))
    return nullptr;
  return std::make_unique<FakeOutputFile>(this, folder);
}
