#pragma once
// Running one statement under the database's rules: prepared anew, parameters ?1..?N bound
// in order, a writing statement stepped once and yielding no row, a reading statement's rows
// converted column by column while the lock is held. Every value from outside goes in as a
// bound parameter, never into the SQL text.

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/database.hpp"

namespace rh::storage {

// ---- parameters -------------------------------------------------------------------------

// Text as TEXT, integers as 64-bit INTEGER, floats as REAL, a flag as 1 or 0, an absent
// optional value as NULL.
void bind_param(SQLite::Statement& stmt, int index, const std::string& value);
void bind_param(SQLite::Statement& stmt, int index, std::string_view value);
void bind_param(SQLite::Statement& stmt, int index, const char* value);
void bind_param(SQLite::Statement& stmt, int index, std::int64_t value);
void bind_param(SQLite::Statement& stmt, int index, std::int32_t value);
void bind_param(SQLite::Statement& stmt, int index, double value);
void bind_param(SQLite::Statement& stmt, int index, bool value);
void bind_param(SQLite::Statement& stmt, int index, std::nullopt_t);

template <class T>
void bind_param(SQLite::Statement& stmt, int index, const std::optional<T>& value) {
  if (value) {
    bind_param(stmt, index, *value);
  } else {
    bind_param(stmt, index, std::nullopt);
  }
}

// Fails when the statement's parameter count differs from the number of values given.
void check_param_count(const SQLite::Statement& stmt, int given);

template <class... Params>
void bind_params(SQLite::Statement& stmt, const Params&... params) {
  check_param_count(stmt, static_cast<int>(sizeof...(Params)));
  int index = 0;
  (bind_param(stmt, ++index, params), ...);
}

// ---- columns ------------------------------------------------------------------------------

// Reads the columns of the current row by position, left to right, with strict conversions:
//   std::int64_t  only INTEGER;
//   std::int32_t  only INTEGER within the signed 32-bit range;
//   std::string   only TEXT, and it must be valid UTF-8;
//   double        REAL as is, INTEGER converted;
//   std::optional<X>  NULL is absent, anything else converted as X.
// A failed conversion throws database_error naming the column.
class RowReader {
 public:
  explicit RowReader(SQLite::Statement& stmt) : stmt_(stmt) {}

  template <class T>
  T next() {
    return read(index_++, static_cast<T*>(nullptr));
  }

  // Skips over one column.
  void skip() { ++index_; }

 private:
  std::int64_t read(int index, std::int64_t*) const;
  std::int32_t read(int index, std::int32_t*) const;
  std::string read(int index, std::string*) const;
  double read(int index, double*) const;
  bool is_null(int index) const;

  template <class T>
  std::optional<T> read(int index, std::optional<T>*) const {
    if (is_null(index)) return std::nullopt;
    return read(index, static_cast<T*>(nullptr));
  }

  SQLite::Statement& stmt_;
  int index_ = 0;
};

// ---- running statements -------------------------------------------------------------------

// Runs a writing statement: it must finish without yielding a row.
template <class... Params>
void execute(const Database& db, const char* sql, const Params&... params) {
  db.with_connection([&](SQLite::Database& conn) {
    SQLite::Statement stmt(conn, sql);
    bind_params(stmt, params...);
    stmt.exec();
  });
}

// Runs a reading statement and converts every row with `read_row(RowReader&)`, all while the
// lock is held. Any failure, conversions included, fails the whole call: no partial list.
template <class ReadRow, class... Params>
auto query_all(const Database& db, const char* sql, ReadRow read_row, const Params&... params) {
  using Row = decltype(read_row(std::declval<RowReader&>()));
  return db.with_connection([&](SQLite::Database& conn) {
    SQLite::Statement stmt(conn, sql);
    bind_params(stmt, params...);
    std::vector<Row> rows;
    while (stmt.executeStep()) {
      RowReader reader(stmt);
      rows.push_back(read_row(reader));
    }
    return rows;
  });
}

// Like query_all, but reads only the first row; none when the statement yields no row.
template <class ReadRow, class... Params>
auto query_first(const Database& db, const char* sql, ReadRow read_row, const Params&... params) {
  using Row = decltype(read_row(std::declval<RowReader&>()));
  return db.with_connection([&](SQLite::Database& conn) -> std::optional<Row> {
    SQLite::Statement stmt(conn, sql);
    bind_params(stmt, params...);
    if (!stmt.executeStep()) return std::nullopt;
    RowReader reader(stmt);
    return read_row(reader);
  });
}

}  // namespace rh::storage
