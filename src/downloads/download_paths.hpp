#pragma once
// Where a download's files go: the final file under "Movies" or "Series" in the download
// folder, and beside it the partial file (".part") and, for HLS streams, the resume side file
// (".hls_idx").

#include <filesystem>
#include <string>

#include "downloads/download_request.hpp"

namespace rh::downloads {

// "mkv" when the address contains ".mkv", else "webm" when it contains ".webm", else "mp4".
std::string file_extension_for(std::string_view url);

// True for the series layout: tv_type is anime, asiandrama or tvseries (ASCII case ignored),
// or a season or episode number is given.
bool uses_series_layout(const DownloadRequest& request);

// The final file below `folder`:
//   movie:  folder/Movies/{title}/{title}.{ext}
//   series: folder/Series/{title}/Season {s}/{title} - S{s:02}E{e:02} - {episode name}.{ext}
std::filesystem::path output_path(const DownloadRequest& request, const std::filesystem::path& folder);

// How many folders the layout puts the file in below the download folder: 2 for a movie
// (Movies/{title}), 3 for the series layout (Series/{title}/Season {s}).
unsigned layout_folder_count(const DownloadRequest& request);

// The same path with " (n)" before the extension, for n >= 2; n <= 1 gives the path itself.
std::filesystem::path numbered_path(const std::filesystem::path& path, unsigned n);

// X.mp4 -> X.mp4.part
std::filesystem::path partial_path(const std::filesystem::path& final_path);
// X.mp4 -> X.mp4.hls_idx
std::filesystem::path side_file_path(const std::filesystem::path& final_path);
// Where the side file is written before it replaces the old one.
std::filesystem::path side_file_temp_path(const std::filesystem::path& final_path);

}  // namespace rh::downloads
