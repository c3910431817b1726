#pragma once
// The download commands: start_download, pause_download, resume_download, retry_download,
// cancel_download, delete_download, delete_downloads_batch and get_downloads.

namespace rh::shell {
class CommandBodies;
}

namespace rh::downloads {

void register_download_commands(shell::CommandBodies& bodies);

}  // namespace rh::downloads
