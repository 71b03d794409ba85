#include "OrluneData/Sqlite/SqliteStatement.hpp"

#include "OrluneData/Sqlite/SqliteError.hpp"

#include <sqlite3.h>

#include <utility>

namespace orlune {

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* statement) noexcept
    : db_(db)
    , statement_(statement) {}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr))
    , statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::check(int result, const char* what) const {
    if (result != SQLITE_OK) {
        throw SqliteError::fromConnection(db_, result, what);
    }
}

void SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(statement_, index), "bind");
}

void SqliteStatement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value), "bind");
}

void SqliteStatement::bind(int index, double value) {
    check(sqlite3_bind_double(statement_, index, value), "bind");
}

void SqliteStatement::bind(int index, bool value) {
    check(sqlite3_bind_int64(statement_, index, value ? 1 : 0), "bind");
}

void SqliteStatement::bind(int index, std::string_view text) {
    check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8),
          "bind");
}

void SqliteStatement::bind(int index, const std::optional<std::string>& text) {
    if (text) {
        bind(index, std::string_view(*text));
    } else {
        bindNull(index);
    }
}

void SqliteStatement::bind(int index, const std::optional<double>& value) {
    if (value) {
        bind(index, *value);
    } else {
        bindNull(index);
    }
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    throw SqliteError::fromConnection(db_, result, "step");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    // A failed earlier step is reported again by reset; that failure was already thrown.
    sqlite3_reset(statement_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string SqliteStatement::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

std::optional<double> SqliteStatement::optionalReal(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return real(column);
}

} // namespace orlune
