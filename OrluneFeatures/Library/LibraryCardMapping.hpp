#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/Note.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"

#include <filesystem>
#include <optional>

namespace orlune {

// Turns a dictation or a note into the card the library lists show. Pure but for the date
// line, which is relative to `now` in the system time zone and the default locale.
struct LibraryCardMapping {
    LibraryCardMapping() = delete;

    // Title, the text shown, "<day and time of createdAt>[ · <speech statistics>]", the pin,
    // whether the cleaned text differs from the spoken one, and the given recording.
    static LibraryCardData cardData(const Dictation& dictation,
                                    std::optional<std::filesystem::path> audioURL,
                                    double audioDuration, Date now = Date::now());
    // Title, body, the day and time of updatedAt, the pin, whether a raw body differs from the
    // body, and the given recording.
    static LibraryCardData cardData(const Note& note, std::optional<std::filesystem::path> audioURL,
                                    double audioDuration, Date now = Date::now());
};

} // namespace orlune
