#include "Core/NoteSync/SyncableNote.hpp"

#include "Core/Base/Sha256.hpp"
#include "Core/Json/JsonObject.hpp"

#include <charconv>
#include <cstdint>

namespace orlune {

SyncableNote SyncableNote::from(const Note& note) {
    SyncableNote out;
    out.id = note.id;
    out.title = note.title;
    out.body = note.body;
    out.rawBody = note.rawBody;
    out.createdAt = note.createdAt;
    out.updatedAt = note.updatedAt;
    out.pinned = note.pinned;
    return out;
}

Note SyncableNote::toNote(const std::optional<Note>& local) const {
    Note out;
    out.id = id;
    out.title = title;
    out.body = body;
    out.rawBody = rawBody;
    out.createdAt = createdAt;
    out.updatedAt = updatedAt;
    out.pinned = pinned;
    if (local && local->id == id) {
        out.audio = local->audio;
        out.folderID = local->folderID;
    }
    return out;
}

bool SyncableNote::hasSameContent(const SyncableNote& other) const {
    return id == other.id && title == other.title && body == other.body &&
           rawBody == other.rawBody && createdAt == other.createdAt && pinned == other.pinned;
}

namespace {

// Each text with its length in front, so that no two contents join to the same bytes.
void addText(Sha256Hasher& hasher, std::string_view text) {
    hasher.update(std::to_string(text.size()) + ":");
    hasher.update(text);
}

} // namespace

std::string SyncableNote::contentDigest() const {
    Sha256Hasher hasher;
    hasher.update("orlune.note.content\n");
    addText(hasher, id.uuidString());
    addText(hasher, title);
    addText(hasher, body);
    hasher.update(rawBody ? "r" : "-");
    addText(hasher, rawBody.value_or(std::string()));
    // The shortest text that reads back as the same double: equal dates, equal text.
    char created[32];
    const auto end =
        std::to_chars(created, created + sizeof created, createdAt.secondsSinceReferenceDate()).ptr;
    addText(hasher, std::string_view(created, static_cast<std::size_t>(end - created)));
    hasher.update(pinned ? "p" : "-");
    return hasher.finalHex();
}

Json SyncableNote::toJson() const {
    return JsonObjectWriter()
        .put("id", id)
        .put("title", title)
        .put("body", body)
        .put("rawBody", rawBody)
        .put("createdAt", createdAt)
        .put("updatedAt", updatedAt)
        .put("pinned", pinned)
        .take();
}

SyncableNote SyncableNote::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    SyncableNote out;
    out.id = reader.required<Uuid>("id");
    out.title = reader.required<std::string>("title");
    out.body = reader.required<std::string>("body");
    out.rawBody = reader.optional<std::string>("rawBody");
    out.createdAt = reader.required<Date>("createdAt");
    out.updatedAt = reader.required<Date>("updatedAt");
    out.pinned = reader.required<bool>("pinned");
    return out;
}

} // namespace orlune
