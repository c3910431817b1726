#pragma once
// The folders a download's file is put in below the download folder ("Movies/{title}",
// "Series/{title}/Season {s}"): made when the download starts and again before its partial
// file is opened, and removed when the download ends with nothing left in them, so that a
// download that saved nothing leaves no empty title folder behind. One per manager: its lock
// keeps one download's removal from taking a folder that another has just made for its file.

#include <filesystem>
#include <mutex>
#include <vector>

namespace rh::downloads {

using FolderList = std::vector<std::filesystem::path>;

class DownloadFolders {
 public:
  // Makes the folder of `final_path` and every missing one above it, then runs `then` (which
  // creates a file there) under the same lock. Adds to `made` the folders this call made among
  // the file's `levels` folders (its own and those above it up to the download folder), deepest
  // first. A folder that cannot be made is left to the opening of the file to report.
  template <class F>
  void make_then(const std::filesystem::path& final_path, unsigned levels, FolderList& made, F&& then) {
    std::lock_guard lock(mutex_);
    make_locked(final_path, levels, made);
    then();
  }
  void make(const std::filesystem::path& final_path, unsigned levels, FolderList& made) {
    make_then(final_path, levels, made, [] {});
  }

  // Removes each folder of `made` that is empty, in order; one that holds anything stays.
  void remove_empty(const FolderList& made);

 private:
  static void make_locked(const std::filesystem::path& final_path, unsigned levels, FolderList& made);

  std::mutex mutex_;
};

}  // namespace rh::downloads
