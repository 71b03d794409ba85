#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Folder.hpp"
#include "OrluneData/Sqlite/SqliteStatement.hpp"
#include "OrluneData/Store/EntityColumns.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orlune {

// The stored form of a Folder: one row of table "folders"; all four fields copied as they are.
struct FolderEntity {
    static constexpr std::string_view kTable = "folders";
    static constexpr std::array<EntityColumns::Column, 4> kColumns{{
        {"id", "TEXT NOT NULL PRIMARY KEY"},
        {"name", "TEXT NOT NULL DEFAULT ''"},
        {"createdAt", "REAL NOT NULL DEFAULT -978307200.0"},
        {"sortIndex", "INTEGER NOT NULL DEFAULT 0"},
    }};

    Uuid id;
    std::string name;
    Date createdAt = Date::fromSecondsSince1970(0);
    std::int64_t sortIndex = 0;

    FolderEntity() = default;
    explicit FolderEntity(const Folder& folder);

    void update(const Folder& folder);
    Folder folder() const;

    // Binds ?1..?4 in column order.
    void bind(SqliteStatement& statement) const;
    static FolderEntity read(const SqliteStatement& statement);

    bool operator==(const FolderEntity&) const = default;
};

} // namespace orlune
