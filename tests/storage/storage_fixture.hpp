#pragma once
// A fresh database file in a temporary folder for each test, and a way to run raw SQL on it
// to plant rows the product itself never writes.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/database.hpp"

namespace rh::storage::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rh-storage-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file of `bytes` bytes at `path`, its folders made first.
inline void write_file(const std::filesystem::path& path, std::size_t bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

class StorageTest : public ::testing::Test {
 protected:
  // Runs SQL directly on the connection, under its lock.
  void raw(const std::string& sql) {
    db.with_connection([&](SQLite::Database& conn) { conn.exec(sql); });
  }
  long long count(const std::string& table) {
    return db.with_connection([&](SQLite::Database& conn) {
      return conn.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
    });
  }

  TempDir dir;
  std::filesystem::path file = dir.path() / "data" / kDatabaseFileName;
  Database db = Database::open(file);
};

}  // namespace rh::storage::test
