#include "downloads/download_folders.hpp"

#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace rh::downloads {

void make_folders(const std::filesystem::path& final_path, unsigned levels, FolderList& made) {
  // The file's folders, from the highest of its levels down to its own.
  FolderList chain;
  std::filesystem::path folder = final_path.parent_path();
  for (unsigned i = 0; i < levels && !folder.empty(); ++i, folder = folder.parent_path()) chain.push_back(folder);
  std::ranges::reverse(chain);
  std::error_code ec;
  if (!chain.empty()) std::filesystem::create_directories(chain.front().parent_path(), ec);
  FolderList now;
  for (const auto& f : chain) {
    if (std::filesystem::create_directory(f, ec)) now.push_back(f);
    if (ec) break;
  }
  // Deepest first, so that a folder is removed after the ones inside it.
  made.insert(made.begin(), now.rbegin(), now.rend());
}

void remove_empty_folders(const FolderList& made) {
  // rmdir removes only an empty folder, and never a file that has taken a folder's name.
  for (const auto& f : made) ::rmdir(f.c_str());
}

}  // namespace rh::downloads
