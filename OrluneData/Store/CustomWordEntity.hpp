#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/CustomWord.hpp"
#include "OrluneData/Sqlite/SqliteStatement.hpp"
#include "OrluneData/Store/EntityColumns.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The stored form of a CustomWord: one row of table "custom_words".
struct CustomWordEntity {
    static constexpr std::string_view kTable = "custom_words";
    static constexpr std::array<EntityColumns::Column, 5> kColumns{{
        {"id", "TEXT NOT NULL PRIMARY KEY"},
        {"term", "TEXT NOT NULL DEFAULT ''"},
        {"soundsLike", "TEXT"},
        {"scopeRawValue", "TEXT NOT NULL DEFAULT 'personal'"},
        {"createdAt", "REAL NOT NULL DEFAULT -978307200.0"},
    }};

    Uuid id;
    std::string term;
    std::optional<std::string> soundsLike;
    std::string scopeRawValue = "personal";
    Date createdAt = Date::fromSecondsSince1970(0);

    CustomWordEntity() = default;
    explicit CustomWordEntity(const CustomWord& word);

    void update(const CustomWord& word);
    // The record; any scope text but "team" reads as personal.
    CustomWord customWord() const;

    // Binds ?1..?5 in column order.
    void bind(SqliteStatement& statement) const;
    static CustomWordEntity read(const SqliteStatement& statement);

    bool operator==(const CustomWordEntity&) const = default;
};

} // namespace orlune
