#pragma once
// The repository commands: get_repositories, fetch_repository, add_repository,
// sync_repositories, delete_repository and delete_all_repositories. Each rejects with the
// text of the failure that stopped it (the fetch's or the database's), unchanged.

#include <memory>
#include <optional>
#include <string>

#include "core/json/value.hpp"
#include "core/runtime.hpp"
#include "shell/app_state.hpp"

namespace rh::shell {
class CommandBodies;
}

namespace rh::extensions {

void register_repository_commands(shell::CommandBodies& bodies);

// Every stored repository, newest first.
Task<json::Value> get_repositories(std::shared_ptr<const shell::AppState> state);
// The fetched repository, stored nowhere.
Task<json::Value> fetch_repository(std::shared_ptr<const shell::AppState> state, std::string url);
// Fetches and stores the repository under the URL that answered; the stored record, with the
// fetched listing under "plugins". `name`, when it holds more than white space, is the display
// name as given.
Task<json::Value> add_repository(std::shared_ptr<const shell::AppState> state, std::string url,
                                 std::optional<std::string> name);
// Fetches every stored repository again, keeping the rows that cannot be fetched; the rows.
Task<json::Value> sync_repositories(std::shared_ptr<const shell::AppState> state);
// Deletes the row of `url`, first removing its plugins unless `delete_plugins` is false; when
// that was the last stored repository, every package goes too. A URL that is not stored
// removes no package. Then a reload. Null. Failures of the package removal and of the reload
// are ignored: only a failed row deletion rejects.
Task<json::Value> delete_repository(std::shared_ptr<const shell::AppState> state, std::string url,
                                    bool delete_plugins);
// Deletes every row, first every package unless `delete_plugins` is false; then a reload. Null.
// As above, only a failed row deletion rejects.
Task<json::Value> delete_all_repositories(std::shared_ptr<const shell::AppState> state, bool delete_plugins);

}  // namespace rh::extensions
