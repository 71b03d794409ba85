#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Snippet.hpp"
#include "OrluneData/Sqlite/SqliteStatement.hpp"
#include "OrluneData/Store/EntityColumns.hpp"

#include <array>
#include <string>
#include <string_view>

namespace orlune {

// The stored form of a Snippet: one row of table "snippets". The shortcut is stored as the
// record holds it and comes back normalised (through the Snippet constructor).
struct SnippetEntity {
    static constexpr std::string_view kTable = "snippets";
    static constexpr std::array<EntityColumns::Column, 5> kColumns{{
        {"id", "TEXT NOT NULL PRIMARY KEY"},
        {"shortcut", "TEXT NOT NULL DEFAULT ''"},
        {"expansion", "TEXT NOT NULL DEFAULT ''"},
        {"scopeRawValue", "TEXT NOT NULL DEFAULT 'personal'"},
        {"createdAt", "REAL NOT NULL DEFAULT -978307200.0"},
    }};

    Uuid id;
    std::string shortcut;
    std::string expansion;
    std::string scopeRawValue = "personal";
    Date createdAt = Date::fromSecondsSince1970(0);

    SnippetEntity() = default;
    explicit SnippetEntity(const Snippet& snippet);

    void update(const Snippet& snippet);
    // The record with its shortcut normalised; any scope text but "team" reads as personal.
    Snippet snippet() const;

    // Binds ?1..?5 in column order.
    void bind(SqliteStatement& statement) const;
    static SnippetEntity read(const SqliteStatement& statement);

    bool operator==(const SnippetEntity&) const = default;
};

} // namespace orlune
