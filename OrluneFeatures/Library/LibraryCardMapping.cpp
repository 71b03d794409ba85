#include "OrluneFeatures/Library/LibraryCardMapping.hpp"

#include "Core/Formatting/OrluneDateFormat.hpp"

#include <utility>

namespace orlune {

namespace {
// Space, middle dot, space.
constexpr std::string_view kMetaSeparator = " \u00B7 ";
} // namespace

LibraryCardData LibraryCardMapping::cardData(const Dictation& dictation,
                                             std::optional<std::filesystem::path> audioURL,
                                             double audioDuration, Date now) {
    std::string meta = OrluneDateFormat::absolute(dictation.createdAt, now);
    if (const std::string stats = dictation.speechStatsText(); !stats.empty()) {
        meta += kMetaSeparator;
        meta += stats;
    }
    return LibraryCardData{
        .resolvedTitle = dictation.libraryItem().displayTitle(),
        .snippet = dictation.text(),
        .meta = std::move(meta),
        .pinned = dictation.pinned,
        .rewriteChanged = dictation.rewriteChanged(),
        .audioURL = std::move(audioURL),
        .audioDuration = audioDuration,
        .kind = LibraryItemKind::dictation,
    };
}

LibraryCardData LibraryCardMapping::cardData(const Note& note,
                                             std::optional<std::filesystem::path> audioURL,
                                             double audioDuration, Date now) {
    return LibraryCardData{
        .resolvedTitle = note.libraryItem().displayTitle(),
        .snippet = note.body,
        .meta = OrluneDateFormat::absolute(note.updatedAt, now),
        .pinned = note.pinned,
        .rewriteChanged = note.hasDistinctRawBody(),
        .audioURL = std::move(audioURL),
        .audioDuration = audioDuration,
        .kind = LibraryItemKind::note,
    };
}

} // namespace orlune
