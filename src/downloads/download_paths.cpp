/*
 * Builds a download's file paths from its request. The series or movie layout picks the folders
 * below the download folder and the file name. The folder count tells make_folders how many of
 * those folders belong to the download. The partial, side and temporary side files are the final
 * name with a suffix appended.
 */
#include "downloads/download_paths.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/ascii_case.hpp"

namespace rh::downloads {
namespace {

bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  // Appends to the whole file name rather than replacing the extension, so X.mp4 keeps ".mp4"
  // before the suffix.
  std::filesystem::path out = path;
  out += std::string(suffix);
  return out;
}

}  // namespace

std::string file_extension_for(std::string_view url) {
  // This is a plain substring search over the whole address, so ".mkv" in a host or query also
  // counts. ".mkv" wins when both suffixes appear.
  if (url.find(".mkv") != std::string_view::npos) return "mkv";
  if (url.find(".webm") != std::string_view::npos) return "webm";
  return "mp4";
}

bool uses_series_layout(const DownloadRequest& r) {
  for (std::string_view kind : {"anime", "asiandrama", "tvseries"}) {
    if (equals_ascii_ignoring_case(r.tv_type, kind)) return true;
  }
  return r.season_num.has_value() || r.episode_num.has_value();
}

std::filesystem::path output_path(const DownloadRequest& r, const std::filesystem::path& folder) {
  const std::string title = sanitize_file_name(r.media_title);
  const std::string ext = file_extension_for(r.url);
  if (uses_series_layout(r)) {
    // A missing number becomes 1: title "Show", season 2, no episode and no episode title gives
    // Series/Show/Season 2/Show - S02E01 - Episode 1.mp4.
    const std::int32_t s = r.season_num.value_or(1);
    const std::int32_t e = r.episode_num.value_or(1);
    const std::string episode = r.episode_title ? sanitize_file_name(*r.episode_title) : fmt::format("Episode {}", e);
    return folder / "Series" / title / fmt::format("Season {}", s) /
           fmt::format("{} - S{:02}E{:02} - {}.{}", title, s, e, episode, ext);
  }
  return folder / "Movies" / title / fmt::format("{}.{}", title, ext);
}

// This must match the folders output_path adds: Movies/{title} for a movie, and
// Series/{title}/Season {s} for a series.
unsigned layout_folder_count(const DownloadRequest& r) { return uses_series_layout(r) ? 3 : 2; }

std::filesystem::path numbered_path(const std::filesystem::path& path, unsigned n) {
  if (n <= 1) return path;
  std::filesystem::path out = path.parent_path();
  // The stem and extension split at the last dot: a/X.mp4 with n 3 gives a/X (3).mp4.
  out /= fmt::format("{} ({}){}", path.stem().string(), n, path.extension().string());
  return out;
}

std::filesystem::path partial_path(const std::filesystem::path& final_path) { return with_suffix(final_path, ".part"); }

std::filesystem::path side_file_path(const std::filesystem::path& final_path) {
  return with_suffix(final_path, ".hls_idx");
}

std::filesystem::path side_file_temp_path(const std::filesystem::path& final_path) {
  return with_suffix(final_path, ".hls_idx.tmp");
}

}  // namespace rh::downloads
