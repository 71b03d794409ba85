#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Note.hpp"
#include "OrluneData/Sqlite/SqliteStatement.hpp"
#include "OrluneData/Store/EntityColumns.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The stored form of a Note: one row of table "notes", the fields in column order. Only the
// persistent store uses it. Conversions never fail.
struct NoteEntity {
    static constexpr std::string_view kTable = "notes";
    static constexpr std::array<EntityColumns::Column, 10> kColumns{{
        {"id", "TEXT NOT NULL PRIMARY KEY"},
        {"title", "TEXT NOT NULL DEFAULT ''"},
        {"body", "TEXT NOT NULL DEFAULT ''"},
        {"createdAt", "REAL NOT NULL DEFAULT -978307200.0"},
        {"updatedAt", "REAL NOT NULL DEFAULT -978307200.0"},
        {"audioFilename", "TEXT"},
        {"audioDurationSeconds", "REAL"},
        {"rawBody", "TEXT"},
        {"folderID", "TEXT"},
        {"pinned", "INTEGER NOT NULL DEFAULT 0"},
    }};

    Uuid id;
    std::string title;
    std::string body;
    Date createdAt = Date::fromSecondsSince1970(0);
    Date updatedAt = Date::fromSecondsSince1970(0);
    std::optional<std::string> audioFilename;
    std::optional<double> audioDurationSeconds;
    std::optional<std::string> rawBody;
    std::optional<Uuid> folderID;
    bool pinned = false;

    NoteEntity() = default;
    explicit NoteEntity(const Note& note);

    // Overwrites every column from the record (both audio columns absent without audio).
    void update(const Note& note);
    // The record; audio only when both halves are present.
    Note note() const;

    // Binds ?1..?10 in column order.
    void bind(SqliteStatement& statement) const;
    static NoteEntity read(const SqliteStatement& statement);

    bool operator==(const NoteEntity&) const = default;
};

} // namespace orlune
