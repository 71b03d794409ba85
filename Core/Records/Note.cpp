/*
 * Builds the derived forms of a note and its JSON. A dictated take goes through appending(), which
 * returns a changed copy and lets body and rawBody grow side by side, one with the cleaned words
 * and the other with the spoken ones; hasDistinctRawBody() then tells whether the two differ. The
 * note itself is left untouched, so the caller must keep the returned copy.
 */
#include "Core/Records/Note.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Records/HashCombine.hpp"
#include "Core/Text/Normalization.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

namespace {

constexpr std::string_view kParagraphBreak = "\n\n";

// `base` + blank line + `addition`, or `addition` alone when `base` is empty (untrimmed).
std::string appendedParagraph(const std::string& base, const std::string& addition) {
    // Only a truly empty base skips the break: a body of one space stays and gets the blank line
    // after it.
    if (base.empty()) {
        return addition;
    }
    std::string out = base;
    out += kParagraphBreak;
    out += addition;
    return out;
}

} // namespace

bool Note::hasContent() const {
    return !text::isBlank(title) || !text::isBlank(body);
}

std::string Note::plainText() const {
    const auto t = text::trimmed(title);
    const auto b = text::trimmed(body);
    if (t.empty()) {
        return b;
    }
    if (b.empty()) {
        return t;
    }
    return appendedParagraph(t, b);
}

Note Note::appending(std::string_view text, const std::optional<std::string>& rawText,
                     Date date) const {
    const auto take = text::trimmed(text);
    if (take.empty()) {
        // updatedAt stays as it was too, since nothing was added.
        return *this;
    }
    Note out = *this;
    // `body` is this note's old text here and below, not out.body: with body "A", take "B" and
    // spoken form "b", the copy's body holds "A" and "B", and its rawBody holds "A" and "b".
    out.body = appendedParagraph(body, take);
    // A missing and a blank raw text are treated alike; with no rawBody either, the copy stays
    // without one.
    const auto spoken = rawText ? text::trimmed(*rawText) : std::string();
    if (!spoken.empty()) {
        // A note without a spoken form gains one, seeded with the body it already had.
        out.rawBody = appendedParagraph(rawBody ? *rawBody : body, spoken);
    } else if (rawBody) {
        // Keep an existing spoken form parallel, using the cleaned words of this take.
        out.rawBody = appendedParagraph(*rawBody, take);
    }
    out.updatedAt = date;
    return out;
}

bool Note::hasDistinctRawBody() const {
    return rawBody && !text::canonicallyEqual(*rawBody, body);
}

// A title of spaces is passed on, and LibraryItem::displayTitle() then skips it as blank.
LibraryItem Note::libraryItem() const {
    return LibraryItem{
        .id = id,
        .kind = LibraryItemKind::note,
        .title = title.empty() ? std::nullopt : std::optional<std::string>(title),
        .folderID = folderID,
        .pinned = pinned,
        .text = body,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
    };
}

Json Note::toJson() const {
    return JsonObjectWriter()
        .put("id", id)
        .put("title", title)
        .put("body", body)
        .put("createdAt", createdAt)
        .put("updatedAt", updatedAt)
        .put("audio", audio)
        .put("rawBody", rawBody)
        .put("folderID", folderID)
        .put("pinned", pinned)
        .take();
}

// Filled by position: title and body share a type, and so do createdAt and updatedAt, so a swap
// would compile unnoticed.
Note Note::fromJson(const Json& json) {
    const JsonObjectReader r(json);
    return Note{
        r.required<Uuid>("id"),
        r.required<std::string>("title"),
        r.required<std::string>("body"),
        r.required<Date>("createdAt"),
        r.required<Date>("updatedAt"),
        r.optional<RecordedAudio>("audio"),
        r.optional<std::string>("rawBody"),
        r.optional<Uuid>("folderID"),
        r.required<bool>("pinned"),
    };
}

} // namespace orlune

// Covers the same nine fields as operator==.
std::size_t std::hash<orlune::Note>::operator()(const orlune::Note& n) const noexcept {
    std::size_t seed = 0;
    orlune::hashCombine(seed, n.id);
    orlune::hashCombine(seed, n.title);
    orlune::hashCombine(seed, n.body);
    orlune::hashCombine(seed, n.createdAt);
    orlune::hashCombine(seed, n.updatedAt);
    orlune::hashCombine(seed, n.audio);
    orlune::hashCombine(seed, n.rawBody);
    orlune::hashCombine(seed, n.folderID);
    orlune::hashCombine(seed, n.pinned);
    return seed;
}
