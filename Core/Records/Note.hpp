#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Records/LibraryItem.hpp"
#include "Core/Records/RecordedAudio.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// One note in the library. A plain value stored as given: nothing is trimmed, checked or made
// up on construction.
struct Note {
    Uuid id;
    // Empty means untitled.
    std::string title;
    // The text as shown and edited.
    std::string body;
    Date createdAt;
    // When the content last changed.
    Date updatedAt;
    // The recording of the dictated take; absent when none was kept.
    std::optional<RecordedAudio> audio;
    // The text with dictated parts as they were spoken; absent when no spoken form is kept.
    std::optional<std::string> rawBody;
    // Absent = unfiled.
    std::optional<Uuid> folderID;
    bool pinned = false;

    // Whether the trimmed title or the trimmed body is not empty.
    bool hasContent() const;
    // Trimmed title and trimmed body, the non-empty ones joined with a blank line.
    std::string plainText() const;
    // A copy with a dictated take added: the trimmed text appended to the body after a blank
    // line, the spoken form kept parallel in rawBody, updatedAt set to `date`. A take that is
    // blank after trimming returns the note unchanged. `audio` is left to the caller.
    Note appending(std::string_view text, const std::optional<std::string>& rawText,
                   Date date) const;
    // True when rawBody is present and not canonically equal to body.
    bool hasDistinctRawBody() const;

    // Kind note, the title (absent when empty, blanks kept), the body as text.
    LibraryItem libraryItem() const;

    // Keys equal the field names; absent optionals are left out. Decoding is strict and throws
    // JsonDecodingError.
    Json toJson() const;
    static Note fromJson(const Json& json);

    bool operator==(const Note&) const = default;
};

} // namespace orlune

template <>
struct std::hash<orlune::Note> {
    std::size_t operator()(const orlune::Note& note) const noexcept;
};
