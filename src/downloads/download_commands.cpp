/*
 * Registers the download commands with the shell and gives each one a coroutine body that reads
 * its arguments from the call and hands the work to the shared DownloadManager. Each body first
 * takes the manager from the call's state and then awaits one manager call. resume and retry share
 * one body, and so do cancel and delete, so each pair differs only in name. Every body returns
 * null except start, which returns the manager's answer, and the listing, which builds its value
 * on the runtime's workers.
 */
#include "downloads/download_commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error.hpp"

#include "downloads/download_listing.hpp"
#include "downloads/download_manager.hpp"
#include "shell/command_bodies.hpp"

namespace rh::downloads {
namespace {

using shell::CommandCall;

std::shared_ptr<DownloadManager> manager_of(const CommandCall& call) { return call.state->download_manager; }

// Takes the call by value: the coroutine outlives the body that starts it.
Task<json::Value> start_body(CommandCall call) {
  auto manager = manager_of(call);
  DownloadRequest request = call.args.get<DownloadRequest>("request");
  auto started = manager->start(std::move(request));
  co_return co_await std::move(started);
}

Task<json::Value> pause_body(CommandCall call) {
  auto manager = manager_of(call);
  auto paused = manager->pause(call.args.get<std::string>("id"));
  co_await std::move(paused);
  co_return nullptr;
}

Task<json::Value> restart_body(CommandCall call) {
  auto manager = manager_of(call);
  auto restarted = manager->restart(call.args.get<std::string>("id"));
  co_await std::move(restarted);
  co_return nullptr;
}

Task<json::Value> remove_body(CommandCall call) {
  auto manager = manager_of(call);
  // When deleteFile is absent it defaults to true, so a cancel sent without the flag also removes
  // the file.
  const bool delete_file = call.args.optional<bool>("deleteFile").value_or(true);
  auto removed = manager->remove(call.args.get<std::string>("id"), delete_file);
  co_await std::move(removed);
  co_return nullptr;
}

Task<json::Value> remove_batch_body(CommandCall call) {
  auto manager = manager_of(call);
  // Like the single remove, a missing deleteFiles flag means the files are deleted.
  const bool delete_files = call.args.optional<bool>("deleteFiles").value_or(true);
  const std::vector<std::string> ids = call.args.get<std::vector<std::string>>("ids");
  // Every id is tried, one after another; what could not be removed is told at the end.
  std::vector<std::string> failures;
  for (const std::string& id : ids) {
    try {
      auto removed = manager->remove(id, delete_files);
      co_await std::move(removed);
    } catch (const std::exception& e) {
      // Only the failure's text is kept, and the loop goes on with the next id, so one bad id does
      // not stop the others.
      failures.push_back(e.what());
    }
  }
  // For example, failures "a" and "b" end the command with one Error reading "a; b". Ids removed
  // before or after a failure stay removed.
  if (!failures.empty()) throw Error(fmt::format("{}", fmt::join(failures, "; ")));
  co_return nullptr;
}

Task<json::Value> list_body(CommandCall call) {
  auto manager = manager_of(call);
  // The rows and the file sizes are read off the runtime's workers.
  auto job = [manager]() { return json::to_value(list_downloads(*manager)); };
  co_return co_await run_blocking(call.app.runtime(), std::move(job));
}

}  // namespace

void register_download_commands(shell::CommandBodies& bodies) {
  bodies.add_record<DownloadRequest>("DownloadRequest");
  bodies.add("start_download", start_body);
  bodies.add("pause_download", pause_body);
  bodies.add("resume_download", restart_body);
  bodies.add("retry_download", restart_body);
  bodies.add("cancel_download", remove_body);
  bodies.add("delete_download", remove_body);
  bodies.add("delete_downloads_batch", remove_batch_body);
  bodies.add("get_downloads", list_body);
}

}  // namespace rh::downloads
