#pragma once
// The one SQLite connection of the back end, shared by reference counting and guarded by a
// blocking mutex that each statement holds from preparation until its last row is read.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "core/error.hpp"

namespace rh::storage {

// The database layer's failure: SQLite's own message for the failed call, or a short
// description of a failure the layer found itself (wrong column type, value out of range).
// The commands reject with its text unchanged.
class database_error : public rh::Error {
 public:
  using rh::Error::Error;
};

// Name of the database file inside the application data directory.
inline constexpr const char* kDatabaseFileName = "reelharbour.db";

class Database {
 public:
  // Creates the parent directory, opens (or creates) the file and runs initialize().
  // Throws database_error with the failing step's message.
  static Database open(const std::filesystem::path& path);

  // Runs the creation script, then the column migrations (whose failures are ignored).
  // Throws database_error only when the creation script fails.
  void initialize() const;

  // Runs `work(SQLite::Database&)` with the connection lock held for the whole call, so one
  // statement, rows included, never overlaps another. SQLite's failures leave as
  // database_error carrying SQLite's message.
  template <class Work>
  decltype(auto) with_connection(Work&& work) const {
    std::lock_guard guard(shared_->lock);
    try {
      return std::forward<Work>(work)(shared_->conn);
    } catch (const SQLite::Exception& e) {
      throw database_error(e.what());
    }
  }

 private:
  struct Shared {
    explicit Shared(SQLite::Database c) : conn(std::move(c)) {}
    std::mutex lock;
    SQLite::Database conn;  // guarded by `lock`
  };

  explicit Database(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  // Copies share the connection; the last one to go closes it.
  std::shared_ptr<Shared> shared_;
};

}  // namespace rh::storage
