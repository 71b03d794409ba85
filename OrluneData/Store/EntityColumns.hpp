#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "OrluneData/Sqlite/SqliteStatement.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orlune {

// How the entities keep the types SQLite has no column type for: a UUID as its canonical
// upper-case text, a date as REAL seconds since 2001-01-01 (a double, so it reads back exactly).
class EntityColumns {
public:
    // One column of an entity's table: its name and its type, constraints and default.
    struct Column {
        std::string_view name;
        std::string_view declaration;
    };

    // The default of every `id` column: a fresh random version-4 UUID in canonical upper-case
    // text, for rows written without one.
    static constexpr std::string_view kRandomUuidDefault =
        "DEFAULT (hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || "
        "substr(hex(randomblob(2)), 2) || '-' || substr('89AB', 1 + (random() & 3), 1) || "
        "substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))";

    // CREATE TABLE IF NOT EXISTS with the columns in order; `id` must come first and gets the
    // random UUID default.
    static std::string createTableSql(std::string_view table, std::span<const Column> columns);
    // INSERT of every column as ?1..?N that replaces every column of a row with the same id.
    static std::string upsertSql(std::string_view table, std::span<const Column> columns);
    // SELECT of every column in order, without sorting.
    static std::string selectSql(std::string_view table, std::span<const Column> columns);

    static void bindUuid(SqliteStatement& statement, int index, const Uuid& id);
    static void bindOptionalUuid(SqliteStatement& statement, int index,
                                 const std::optional<Uuid>& id);
    static void bindDate(SqliteStatement& statement, int index, Date date);

    // A stored id that is not a UUID can only come from outside this program; it is reported as
    // a corrupt row (SqliteError with SQLITE_CORRUPT) rather than turned into a made-up id.
    static Uuid readUuid(const SqliteStatement& statement, int column);
    static std::optional<Uuid> readOptionalUuid(const SqliteStatement& statement, int column);
    static Date readDate(const SqliteStatement& statement, int column);
};

} // namespace orlune
