#include "storage/orphan_clearing.hpp"

#include <fmt/format.h>

#include "extensions/package_removal.hpp"

namespace rh::storage {

Task<CacheClearResult> clear_orphaned_plugins(std::shared_ptr<const shell::AppState> state) {
  // A named task, not a temporary of the co_await expression: g++ 12 may destroy those twice.
  auto cleanup = extensions::cleanup_orphaned_plugins(std::move(state));
  const std::size_t removed = co_await std::move(cleanup);
  CacheClearResult result;
  result.freed_bytes = 0;
  result.formatted_freed = fmt::format("{} plugins cleaned", removed);
  result.deleted_count = removed;
  result.message = fmt::format("Successfully cleaned {} orphaned plugin files.", removed);
  co_return result;
}

}  // namespace rh::storage
