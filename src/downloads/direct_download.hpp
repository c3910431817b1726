#pragma once
// A direct download: one file fetched over HTTP into its partial file, resumed by byte range,
// retried with growing delays, and renamed to the final name when complete.

#include "core/runtime.hpp"
#include "downloads/download_task.hpp"

namespace rh::downloads {

// Returns on completion; throws DownloadFailure with the failure's text, or DownloadStopped.
Task<void> download_direct(TaskContext& ctx);

}  // namespace rh::downloads
