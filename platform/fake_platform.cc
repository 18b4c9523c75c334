#include "platform/fake_platform.h"

namespace {

class FakeOutputFile : public OutputFile {
 public:
  explicit FakeOutputFile(FakePlatform* platform) : platform_(platform) {
    ++platform_->open_outputs;
  }
  ~FakeOutputFile() override {
    if (!done_)
      --platform_->open_outputs;
  }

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

  bool Commit(const std::string& path) override {
    if (failed_ || done_ || platform_->folders.count(path) ||
        !platform_->folders.count(platform_->FolderOf(path)))
      return false;
    platform_->files[path] = std::move(contents_);
    done_ = true;
    --platform_->open_outputs;
    return true;
  }

 private:
  FakePlatform* platform_;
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

std::unique_ptr<OutputFile> FakePlatform::CreateOutput(const std::string& folder) {
  if (!folders.count(folder))
    return nullptr;
  return std::make_unique<FakeOutputFile>(this);
}
