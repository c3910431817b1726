#pragma once
// The folders a download's file is put in below the download folder ("Movies/{title}",
// "Series/{title}/Season {s}"): made when the download starts and again before its partial
// file is opened, and removed when the download ends with nothing left in them, so that a
// download that saved nothing leaves no empty title folder behind.
//
// No lock is held across the opening of a file (an open can wait without end, on a pipe or a
// hung file system). Another download's end may remove an empty folder between its making and
// the opening of a file in it; the opening then fails as "no such file or directory", and the
// caller makes the folders again and opens again (TaskContext::in_folder).

#include <filesystem>
#include <vector>

namespace rh::downloads {

using FolderList = std::vector<std::filesystem::path>;

// Makes the folder of `final_path` and every missing one above it. Adds to `made` the folders
// this call made among the file's `levels` folders (its own and those above it up to the
// download folder), deepest first. A folder that cannot be made is left to the opening of the
// file to report.
void make_folders(const std::filesystem::path& final_path, unsigned levels, FolderList& made);

// Removes each folder of `made` that is empty, in order; one that holds anything stays.
void remove_empty_folders(const FolderList& made);

}  // namespace rh::downloads
