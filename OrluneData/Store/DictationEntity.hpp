#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Dictation.hpp"
#include "OrluneData/Sqlite/SqliteStatement.hpp"
#include "OrluneData/Store/EntityColumns.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The stored form of a Dictation: one row of table "dictations", the fields in column order.
// Only the persistent store uses it. Conversions never fail: unknown raw texts fall back.
struct DictationEntity {
    static constexpr std::string_view kTable = "dictations";
    static constexpr std::array<EntityColumns::Column, 14> kColumns{{
        {"id", "TEXT NOT NULL PRIMARY KEY"},
        {"createdAt", "REAL NOT NULL DEFAULT -978307200.0"},
        {"rawText", "TEXT NOT NULL DEFAULT ''"},
        {"cleanedText", "TEXT"},
        {"durationSeconds", "INTEGER NOT NULL DEFAULT 0"},
        {"durationAttoseconds", "INTEGER NOT NULL DEFAULT 0"},
        {"localeIdentifier", "TEXT NOT NULL DEFAULT 'en-US'"},
        {"engineRawValue", "TEXT NOT NULL DEFAULT 'appleSpeechAnalyzer'"},
        {"audioFilename", "TEXT"},
        {"audioDurationSeconds", "REAL"},
        {"rewriteDecisionRawValue", "TEXT"},
        {"title", "TEXT"},
        {"folderID", "TEXT"},
        {"pinned", "INTEGER NOT NULL DEFAULT 0"},
    }};

    Uuid id;
    Date createdAt = Date::fromSecondsSince1970(0);
    std::string rawText;
    std::optional<std::string> cleanedText;
    std::int64_t durationSeconds = 0;
    std::int64_t durationAttoseconds = 0;
    std::string localeIdentifier = "en-US";
    std::string engineRawValue = "appleSpeechAnalyzer";
    std::optional<std::string> audioFilename;
    std::optional<double> audioDurationSeconds;
    std::optional<std::string> rewriteDecisionRawValue;
    std::optional<std::string> title;
    std::optional<Uuid> folderID;
    bool pinned = false;

    DictationEntity() = default;
    // The defaults, then update(from: dictation).
    explicit DictationEntity(const Dictation& dictation);

    // Overwrites every column from the record: duration split into whole seconds and the
    // attosecond rest, audio into file name and seconds (both absent without audio).
    void update(const Dictation& dictation);
    // The record: duration exact, an unknown engine text as appleSpeechAnalyzer, an unknown
    // decision as none, audio only when both halves are present.
    Dictation dictation() const;

    // Binds ?1..?14 in column order.
    void bind(SqliteStatement& statement) const;
    // Reads a row selected with the columns in order.
    static DictationEntity read(const SqliteStatement& statement);

    bool operator==(const DictationEntity&) const = default;
};

} // namespace orlune
