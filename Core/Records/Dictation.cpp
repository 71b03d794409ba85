/*
 * Derives what the library shows from a stored dictation and carries the record through JSON and
 * hashing. text() is the single place that picks between the raw and the cleaned transcript; the
 * word count, the rate, the summary and the library item all build on it, so a changed
 * rewriteDecision shows in each of them on the next call. None of these results is cached.
 */
#include "Core/Records/Dictation.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Records/HashCombine.hpp"
#include "Core/Stats/SpeechStats.hpp"
#include "Core/Text/Normalization.hpp"

namespace orlune {

// Returns a reference into this record, so it must not outlive the record or a change to the
// chosen string. Only `reverted` overrides the cleaned text; an absent decision does not.
const std::string& Dictation::text() const {
    if (rewriteDecision == RewriteDecision::reverted) {
        return rawText;
    }
    return cleanedText ? *cleanedText : rawText;
}

// Leaves rewriteDecision aside, so a reverted dictation can still report true.
bool Dictation::rewriteChanged() const {
    return cleanedText && !text::canonicallyEqual(*cleanedText, rawText);
}

std::int64_t Dictation::wordCount() const {
    return SpeechStats::wordCount(text());
}

std::int64_t Dictation::wordsPerMinute() const {
    return SpeechStats::wordsPerMinute(wordCount(), duration);
}

std::string Dictation::speechStatsText() const {
    // Counted once and used for both the figure and the rate.
    const auto words = wordCount();
    return SpeechStats::summary(words, SpeechStats::wordsPerMinute(words, duration));
}

LibraryItem Dictation::libraryItem() const {
    return LibraryItem{
        .id = id,
        .kind = LibraryItemKind::dictation,
        .title = title,
        .folderID = folderID,
        .pinned = pinned,
        .text = text(),
        .createdAt = createdAt,
        .updatedAt = createdAt,
    };
}

Json Dictation::toJson() const {
    return JsonObjectWriter()
        .put("id", id)
        .put("createdAt", createdAt)
        .put("rawText", rawText)
        .put("cleanedText", cleanedText)
        .put("duration", duration)
        .put("localeIdentifier", localeIdentifier)
        .put("engine", engine)
        .put("audio", audio)
        .put("rewriteDecision", rewriteDecision)
        .put("title", title)
        .put("folderID", folderID)
        .put("pinned", pinned)
        .take();
}

// Values are matched to fields by position; cleanedText and title share a type, so a swap of the
// two would compile unnoticed.
Dictation Dictation::fromJson(const Json& json) {
    const JsonObjectReader r(json);
    // Braced initialisation evaluates in field order, so the first bad key is the one reported.
    return Dictation{
        r.required<Uuid>("id"),
        r.required<Date>("createdAt"),
        r.required<std::string>("rawText"),
        r.optional<std::string>("cleanedText"),
        r.required<Duration>("duration"),
        r.required<std::string>("localeIdentifier"),
        r.required<TranscriptionEngine>("engine"),
        r.optional<RecordedAudio>("audio"),
        r.optional<RewriteDecision>("rewriteDecision"),
        r.optional<std::string>("title"),
        r.optional<Uuid>("folderID"),
        r.required<bool>("pinned"),
    };
}

} // namespace orlune

// Covers the same twelve fields as the defaulted equality.
std::size_t std::hash<orlune::Dictation>::operator()(const orlune::Dictation& d) const noexcept {
    std::size_t seed = 0;
    orlune::hashCombine(seed, d.id);
    orlune::hashCombine(seed, d.createdAt);
    orlune::hashCombine(seed, d.rawText);
    orlune::hashCombine(seed, d.cleanedText);
    orlune::hashCombine(seed, d.duration);
    orlune::hashCombine(seed, d.localeIdentifier);
    orlune::hashCombine(seed, d.engine);
    orlune::hashCombine(seed, d.audio);
    orlune::hashCombine(seed, d.rewriteDecision);
    orlune::hashCombine(seed, d.title);
    orlune::hashCombine(seed, d.folderID);
    orlune::hashCombine(seed, d.pinned);
    return seed;
}
