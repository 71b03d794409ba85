#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orlune {

// One prepared statement, finalized on destruction. Parameters and columns are 1-based and
// 0-based respectively, as in SQLite. Used on one thread at a time; every failure throws
// SqliteError. Values only ever reach SQL as bound parameters.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) noexcept;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    void bindNull(int index);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, bool value);
    // Copied by SQLite, so the text may go away after the call.
    void bind(int index, std::string_view text);
    // Absent binds NULL.
    void bind(int index, const std::optional<std::string>& text);
    void bind(int index, const std::optional<double>& value);

    // Runs one step: true when a row is ready, false when the statement is done.
    bool step();
    // Steps to the end, for statements without rows.
    void run();
    // Makes the statement ready to run again; bindings are kept.
    void reset();

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<double> optionalReal(int column) const;

private:
    void check(int result, const char* what) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace orlune
