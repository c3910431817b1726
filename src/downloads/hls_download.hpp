#pragma once
// An HLS download: the playlist (the master playlist's best variant), then each segment in
// order streamed into the partial file, with the resume point kept in the side file after
// every segment, so that a later start continues with the next segment.
//
// Side file (X.mp4.hls_idx): "{next segment index} {bytes of the partial file up to it}". The
// byte count lets a resumed download cut off whatever a stopped or killed run had written of
// the next segment; a side file of the index alone (as older runs wrote it) is still read, the
// partial file's size then standing for the byte count.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/runtime.hpp"
#include "downloads/download_task.hpp"

namespace rh::downloads {

// Returns on completion; throws DownloadFailure with the failure's text, or DownloadStopped.
Task<void> download_hls(TaskContext& ctx);

struct ResumePoint {
  std::uint64_t next_index = 0;
  std::optional<std::uint64_t> bytes;
};

// The side file's content; none when it is missing, unreadable or does not parse.
std::optional<ResumePoint> read_side_file(const std::filesystem::path& path);

// Replaces the side file of `final_path` at once (written beside it, then renamed over it).
// Failures are ignored.
void write_side_file(const std::filesystem::path& final_path, std::uint64_t next_index, std::uint64_t bytes);

}  // namespace rh::downloads
