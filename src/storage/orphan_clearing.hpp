#pragma once
// Clearing orphaned extension packages from the storage settings: installed packages that no
// stored repository lists, answered in the same form as cache clearing.

#include <memory>

#include "core/runtime.hpp"
#include "shell/app_state.hpp"
#include "storage/cache_clearing.hpp"

namespace rh::storage {

// Runs the package clean-up (with no repository plugin at all every package file goes,
// otherwise the packages no repository lists are uninstalled by name) and reports the number
// removed. Rejects with the database's error when the repositories cannot be read (nothing is
// deleted then), or with the removal's text when a package file cannot be deleted.
Task<CacheClearResult> clear_orphaned_plugins(std::shared_ptr<const shell::AppState> state);

}  // namespace rh::storage
