/*
 * Implements the binding and column-reading halves of statement.hpp on top of SQLiteCpp. Each
 * bind_param overload converts its value to something SQLiteCpp binds: std::string, a 64-bit
 * integer, a double, or NULL. bind_params calls check_param_count before binding anything. Each
 * RowReader::read checks the column's storage class first and, on a mismatch, throws
 * database_error naming the column's index and name, the expected class and the one found.
 */
#include "storage/statement.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <limits>

#include "storage/utf8.hpp"

namespace rh::storage {
namespace {

// Names SQLite's storage-class codes for error messages; any other code, SQLITE_NULL included,
// prints as NULL.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

std::string column_label(const SQLite::Column& column, int index) {
  return fmt::format("column {} ({})", index, column.getName());
}

// Being noreturn lets the double reader's default case end without a return statement.
[[noreturn]] void wrong_class(const SQLite::Column& column, int index, const char* expected) {
  throw database_error(fmt::format("{}: expected {}, found {}", column_label(column, index),
                                   expected, storage_class_name(column.getType())));
}

}  // namespace

void bind_param(SQLite::Statement& stmt, int index, const std::string& value) {
  stmt.bind(index, value);
}
void bind_param(SQLite::Statement& stmt, int index, std::string_view value) {
  stmt.bind(index, std::string(value));
}
void bind_param(SQLite::Statement& stmt, int index, const char* value) {
  stmt.bind(index, std::string(value));
}
void bind_param(SQLite::Statement& stmt, int index, std::int64_t value) {
  stmt.bind(index, static_cast<int64_t>(value));
}
void bind_param(SQLite::Statement& stmt, int index, std::int32_t value) {
  // Widened so a 32-bit value is stored as the same 64-bit INTEGER that the int64 and int32
  // readers accept.
  stmt.bind(index, static_cast<int64_t>(value));
}
void bind_param(SQLite::Statement& stmt, int index, double value) { stmt.bind(index, value); }
void bind_param(SQLite::Statement& stmt, int index, bool value) {
  // true binds 1 and false binds 0, both as INTEGER.
  stmt.bind(index, static_cast<int64_t>(value ? 1 : 0));
}
// SQLiteCpp's bind with only an index binds NULL.
void bind_param(SQLite::Statement& stmt, int index, std::nullopt_t) { stmt.bind(index); }

void check_param_count(const SQLite::Statement& stmt, int given) {
  const int expected = stmt.getBindParameterCount();
  // For example, kUpsert has placeholders ?1..?6, so passing five values throws "statement expects
  // 6 parameters but 5 were given".
  if (expected != given) {
    throw database_error(
        fmt::format("statement expects {} parameters but {} were given", expected, given));
  }
}

// getColumn throws SQLite::Exception for an index beyond the row, which with_connection
// turns into a database_error.
bool RowReader::is_null(int index) const { return stmt_.getColumn(index).isNull(); }

std::int64_t RowReader::read(int index, std::int64_t*) const {
  const SQLite::Column column = stmt_.getColumn(index);
  // Strict: a REAL 3.0 or a TEXT "3" throws instead of converting.
  if (column.getType() != SQLITE_INTEGER) wrong_class(column, index, "INTEGER");
  return column.getInt64();
}

std::int32_t RowReader::read(int index, std::int32_t*) const {
  // For example, 3000000000 passes the 64-bit read but fails here, since it is above 2147483647.
  const std::int64_t value = read(index, static_cast<std::int64_t*>(nullptr));
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw database_error(fmt::format("{}: integer {} is out of the 32-bit range",
                                     column_label(stmt_.getColumn(index), index), value));
  }
  return static_cast<std::int32_t>(value);
}

std::string RowReader::read(int index, std::string*) const {
  const SQLite::Column column = stmt_.getColumn(index);
  if (column.getType() != SQLITE_TEXT) wrong_class(column, index, "TEXT");
  const char* bytes = column.getText();  // text first, then its length, as SQLite asks
  // Building the string from bytes and length keeps any embedded NUL bytes instead of stopping at
  // the first one.
  std::string text(bytes, static_cast<std::size_t>(column.getBytes()));
  // A BLOB is already rejected by the class check; this catches TEXT whose bytes are not valid
  // UTF-8.
  if (!is_valid_utf8(text)) {
    throw database_error(fmt::format("{}: text is not valid UTF-8", column_label(column, index)));
  }
  return text;
}

double RowReader::read(int index, double*) const {
  const SQLite::Column column = stmt_.getColumn(index);
  switch (column.getType()) {
    case SQLITE_FLOAT: return column.getDouble();
    // For example, an INTEGER 5 reads as 5.0; integers beyond 2^53 may not convert exactly.
    case SQLITE_INTEGER: return static_cast<double>(column.getInt64());
    default: wrong_class(column, index, "REAL or INTEGER");
  }
}

}  // namespace rh::storage
