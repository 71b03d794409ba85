#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Records/Note.hpp"

#include <optional>
#include <string>

namespace orlune {

// The part of a note that note sync carries between machines. The recorded audio and the
// folder stay local. A plain value.
struct SyncableNote {
    Uuid id;
    std::string title;
    std::string body;
    std::optional<std::string> rawBody;
    Date createdAt;
    Date updatedAt;
    bool pinned = false;

    // Copies the seven synced fields of `note`.
    static SyncableNote from(const Note& note);
    // A Note with this content; audio and folder come from `local` only when its id matches.
    Note toNote(const std::optional<Note>& local) const;

    // Every field but updatedAt: whether an edit changed anything that sync carries.
    bool hasSameContent(const SyncableNote& other) const;
    // A digest of what hasSameContent compares: equal content, equal digest; any change of it,
    // another. 64 lower-case hexadecimal digits (SHA-256). The journal keeps it for each note as
    // synced, so that a change no one journaled is found.
    std::string contentDigest() const;

    // Keys are the field names; "rawBody" left out when absent. Decoding is strict (every key
    // but "rawBody" required) and throws JsonDecodingError.
    Json toJson() const;
    static SyncableNote fromJson(const Json& json);

    bool operator==(const SyncableNote&) const = default;
};

} // namespace orlune
