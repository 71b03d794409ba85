#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Records/LibraryItem.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Records/RewriteDecision.hpp"
#include "Core/Records/TranscriptionEngine.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

// One finished dictation in the library. A plain value: `id` and `createdAt` are fixed at
// creation by convention; the other fields belong to their owners (the history view models
// change the decision, title, folder and pin and save the record again).
struct Dictation {
    Uuid id;
    Date createdAt;
    // The transcript as the speech engine delivered it.
    std::string rawText;
    // The polished transcript; absent when no cleanup result was kept.
    std::optional<std::string> cleanedText;
    // Length of the spoken take.
    Duration duration;
    std::string localeIdentifier;
    TranscriptionEngine engine = TranscriptionEngine::appleSpeechAnalyzer;
    // Absent when the audio was not kept.
    std::optional<RecordedAudio> audio;
    // Absent until the user chooses.
    std::optional<RewriteDecision> rewriteDecision;
    std::optional<std::string> title;
    // Absent = unfiled.
    std::optional<Uuid> folderID;
    bool pinned = false;

    // The text to show, copy and search: the raw text when reverted, else the cleaned text when
    // present (even empty), else the raw text.
    const std::string& text() const;
    // True when a cleaned text is present and not canonically equal to the raw text.
    bool rewriteChanged() const;
    // Runs of non-white-space characters in text().
    std::int64_t wordCount() const;
    std::int64_t wordsPerMinute() const;
    // "42 words · 126 wpm", or "3 words" when the rate is below 1.
    std::string speechStatsText() const;

    // Kind dictation, the title as stored, text(), and updatedAt = createdAt.
    LibraryItem libraryItem() const;

    // Keys equal the field names; absent optionals are left out. Decoding is strict and throws
    // JsonDecodingError (a missing "pinned" or an unknown engine text fails the record).
    Json toJson() const;
    static Dictation fromJson(const Json& json);

    bool operator==(const Dictation&) const = default;
};

} // namespace orlune

template <>
struct std::hash<orlune::Dictation> {
    std::size_t operator()(const orlune::Dictation& dictation) const noexcept;
};
