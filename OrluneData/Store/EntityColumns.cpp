#include "OrluneData/Store/EntityColumns.hpp"

#include "OrluneData/Sqlite/SqliteError.hpp"

#include <sqlite3.h>

namespace orlune {

std::string EntityColumns::createTableSql(std::string_view table, std::span<const Column> columns) {
    std::string sql = "CREATE TABLE IF NOT EXISTS ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += i == 0 ? "" : ", ";
        sql += columns[i].name;
        sql += ' ';
        sql += columns[i].declaration;
        if (columns[i].name == "id") {
            sql += ' ';
            sql += kRandomUuidDefault;
        }
    }
    sql += ")";
    return sql;
}

std::string EntityColumns::upsertSql(std::string_view table, std::span<const Column> columns) {
    std::string names;
    std::string values;
    std::string updates;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += i == 0 ? "" : ", ";
        names += columns[i].name;
        values += i == 0 ? "?" : ", ?";
        values += std::to_string(i + 1);
        if (i > 0) {
            updates += i == 1 ? "" : ", ";
            updates += columns[i].name;
            updates += " = excluded.";
            updates += columns[i].name;
        }
    }
    std::string sql = "INSERT INTO ";
    sql += table;
    sql += " (" + names + ") VALUES (" + values + ") ON CONFLICT (id) DO UPDATE SET " + updates;
    return sql;
}

std::string EntityColumns::selectSql(std::string_view table, std::span<const Column> columns) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += i == 0 ? "" : ", ";
        sql += columns[i].name;
    }
    sql += " FROM ";
    sql += table;
    return sql;
}

void EntityColumns::bindUuid(SqliteStatement& statement, int index, const Uuid& id) {
    statement.bind(index, std::string_view(id.uuidString()));
}

void EntityColumns::bindOptionalUuid(SqliteStatement& statement, int index,
                                     const std::optional<Uuid>& id) {
    if (id) {
        bindUuid(statement, index, *id);
    } else {
        statement.bindNull(index);
    }
}

void EntityColumns::bindDate(SqliteStatement& statement, int index, Date date) {
    statement.bind(index, date.secondsSinceReferenceDate());
}

Uuid EntityColumns::readUuid(const SqliteStatement& statement, int column) {
    const auto parsed = Uuid::parse(statement.text(column));
    if (!parsed) {
        throw SqliteError(SQLITE_CORRUPT, SQLITE_CORRUPT, "stored id is not a UUID");
    }
    return *parsed;
}

std::optional<Uuid> EntityColumns::readOptionalUuid(const SqliteStatement& statement, int column) {
    if (statement.isNull(column)) {
        return std::nullopt;
    }
    return readUuid(statement, column);
}

Date EntityColumns::readDate(const SqliteStatement& statement, int column) {
    return Date::fromSecondsSinceReferenceDate(statement.real(column));
}

} // namespace orlune
