#include "Core/NoteSync/NoteSyncJournal.hpp"

#include "Core/Base/Base64.hpp"
#include "Core/Json/JsonObject.hpp"
#include "Core/NoteSync/SyncableNote.hpp"

#include <algorithm>
#include <unordered_map>

namespace orlune {

void NoteSyncJournal::recordChange(const Note& note, const std::optional<Note>& previous) {
    const auto existing = mutations.find(note.id);
    if (previous && existing != mutations.end() &&
        SyncableNote::from(*previous).hasSameContent(SyncableNote::from(note))) {
        return;
    }
    std::optional<std::string> scope;
    if (existing != mutations.end()) {
        scope = existing->second.scope;
    } else if (!previous) {
        scope = activeScope;
    }
    mutations[note.id] = Mutation{Uuid::random(), scope, false};
    changed(note.id);
}

void NoteSyncJournal::recordDeletion(Uuid id) {
    const auto existing = mutations.find(id);
    if (existing == mutations.end()) {
        return;
    }
    changed(id);
    if (!existing->second.scope) {
        mutations.erase(existing);
        return;
    }
    existing->second = Mutation{Uuid::random(), existing->second.scope, true};
}

void NoteSyncJournal::activate(const std::string& scope, const std::vector<Note>& notes,
                               bool claimUnscoped) {
    if (scope.empty()) {
        return;
    }
    for (const Note& note : notes) {
        if (!mutations.contains(note.id)) {
            mutations[note.id] = Mutation{Uuid::random(), std::nullopt, false};
        }
    }
    if (claimUnscoped) {
        for (auto& [id, mutation] : mutations) {
            if (!mutation.scope) {
                mutation.scope = scope;
            }
        }
    }
    activeScope = scope;
    wholeChanged_ = true;
}

void NoteSyncJournal::deactivate() {
    activeScope.reset();
    headerChanged_ = true;
}

void NoteSyncJournal::setCursor(const std::string& scope,
                                std::optional<std::vector<std::uint8_t>> cursor) {
    if (cursor) {
        cursors[scope] = std::move(*cursor);
    } else {
        cursors.erase(scope);
    }
    headerChanged_ = true;
}

void NoteSyncJournal::keepAside(const std::string& scope, Uuid id, UnreadableNoteReason reason) {
    unreadable[scope][id] = reason;
    changed(id);
}

void NoteSyncJournal::stopKeepingAside(const std::string& scope, Uuid id) {
    const auto inScope = unreadable.find(scope);
    if (inScope == unreadable.end()) {
        return;
    }
    if (inScope->second.erase(id) > 0) {
        changed(id);
    }
    if (inScope->second.empty()) {
        unreadable.erase(inScope);
    }
}

void NoteSyncJournal::restoreMutation(Uuid id, const std::optional<Mutation>& mutation) {
    if (mutation) {
        mutations[id] = *mutation;
    } else {
        mutations.erase(id);
    }
    changed(id);
}

const NoteSyncJournal::Mutation* NoteSyncJournal::mutationInScope(Uuid id,
                                                                  const std::string& scope) const {
    const auto it = mutations.find(id);
    if (it == mutations.end() || !it->second.scope || *it->second.scope != scope) {
        return nullptr;
    }
    return &it->second;
}

const NoteSyncJournal::Receipt* NoteSyncJournal::receipt(Uuid id, const std::string& scope) const {
    const auto inScope = receipts.find(scope);
    if (inScope == receipts.end()) {
        return nullptr;
    }
    const auto it = inScope->second.find(id);
    return it == inScope->second.end() ? nullptr : &it->second;
}

bool NoteSyncJournal::isAcknowledged(Uuid id, const Mutation& mutation,
                                     const std::string& scope) const {
    const Receipt* r = receipt(id, scope);
    return r && r->localRevision == mutation.revision;
}

std::vector<PendingNoteChange>
NoteSyncJournal::pendingChanges(const std::string& scope, const std::vector<Note>& notes) const {
    std::unordered_map<Uuid, const Note*> index;
    index.reserve(notes.size());
    for (const Note& note : notes) {
        const auto [it, inserted] = index.try_emplace(note.id, &note);
        if (!inserted && note.updatedAt > it->second->updatedAt) {
            it->second = &note;
        }
    }
    std::vector<PendingNoteChange> out;
    for (const Uuid& id : pendingNoteIDs(scope)) {
        const auto found = index.find(id);
        std::optional<Note> note;
        if (found != index.end()) {
            note = *found->second;
        }
        if (auto change = pendingChange(id, scope, note)) {
            out.push_back(std::move(*change));
        }
    }
    return out;
}

std::vector<Uuid> NoteSyncJournal::pendingNoteIDs(const std::string& scope) const {
    std::vector<std::pair<std::string, Uuid>> pending;
    static const std::map<Uuid, Receipt> none;
    const auto inScope = receipts.find(scope);
    const std::map<Uuid, Receipt>& scopeReceipts =
        inScope == receipts.end() ? none : inScope->second;
    // Both maps are in id order: one walk through each, no lookup per note.
    auto r = scopeReceipts.begin();
    for (const auto& [id, mutation] : mutations) {
        if (!mutation.scope || *mutation.scope != scope) {
            continue;
        }
        while (r != scopeReceipts.end() && r->first < id) {
            ++r;
        }
        const bool acknowledged = r != scopeReceipts.end() && r->first == id &&
                                  r->second.localRevision == mutation.revision;
        if (!acknowledged) {
            pending.emplace_back(id.uuidString(), id);
        }
    }
    // The map's byte order is not the text order in general; sort by the text as specified.
    std::sort(pending.begin(), pending.end());
    std::vector<Uuid> out;
    out.reserve(pending.size());
    for (auto& [text, id] : pending) {
        out.push_back(id);
    }
    return out;
}

std::optional<PendingNoteChange>
NoteSyncJournal::pendingChange(Uuid id, const std::string& scope,
                               const std::optional<Note>& note) const {
    const Mutation* mutation = mutationInScope(id, scope);
    if (!mutation || isAcknowledged(id, *mutation, scope) || (!mutation->deleted && !note)) {
        return std::nullopt;
    }
    PendingNoteChange change;
    change.noteID = id;
    change.revision = mutation->revision;
    if (!mutation->deleted) {
        change.content = SyncableNote::from(*note);
    }
    if (const Receipt* r = receipt(id, scope)) {
        change.remoteVersion = r->remoteVersion;
        change.remoteSerial = r->serial;
    }
    return change;
}

void NoteSyncJournal::markAccepted(const std::string& scope, const PendingNoteChange& change,
                                   const std::string& version, std::int64_t serial) {
    if (!mutationInScope(change.noteID, scope)) {
        return;
    }
    const std::int64_t acknowledged = acknowledgedSerial(change.noteID, scope);
    std::optional<std::string> digest;
    if (change.content) {
        digest = change.content->contentDigest();
    }
    receipts[scope][change.noteID] =
        Receipt{change.revision, version, std::max(acknowledged, serial), std::move(digest)};
    changed(change.noteID);
}

void NoteSyncJournal::noteRemoteVersion(Uuid id, const std::string& version, bool deleted,
                                        const std::string& scope, bool keepPending,
                                        std::int64_t serial, std::optional<std::string> digest) {
    if (scope.empty()) {
        return;
    }
    const std::int64_t acknowledged = std::max(acknowledgedSerial(id, scope), serial);
    changed(id);
    if (!keepPending) {
        const Uuid revision = Uuid::random();
        mutations[id] = Mutation{revision, scope, deleted};
        receipts[scope][id] =
            Receipt{revision, version, acknowledged, deleted ? std::nullopt : std::move(digest)};
        return;
    }
    const Mutation* mutation = mutationInScope(id, scope);
    if (!mutation) {
        return;
    }
    Uuid localRevision = Uuid::random();
    std::optional<std::string> keptDigest;
    if (const Receipt* r = receipt(id, scope); r && r->localRevision != mutation->revision) {
        localRevision = r->localRevision;
        // Still the content of that local revision.
        keptDigest = r->digest;
    }
    receipts[scope][id] = Receipt{localRevision, version, acknowledged, std::move(keptDigest)};
}

NoteSyncJournal::LibraryScan NoteSyncJournal::scanLibrary(const std::string& scope,
                                                          const std::vector<Note>& notes) const {
    // One note per id, the later edit where the library lists two, as pendingChanges reads it.
    std::unordered_map<Uuid, const Note*> index;
    index.reserve(notes.size());
    std::vector<const Note*> order;
    for (const Note& note : notes) {
        const auto [it, inserted] = index.try_emplace(note.id, &note);
        if (inserted) {
            order.push_back(&note);
        } else if (note.updatedAt > it->second->updatedAt) {
            it->second = &note;
        }
    }
    LibraryScan out;
    for (const Note* first : order) {
        const Note& note = *index.at(first->id);
        const auto m = mutations.find(note.id);
        if (m == mutations.end()) {
            // Made while sync was on, by a writer that did not journal it.
            out.changed.push_back(note);
            continue;
        }
        const Mutation& mutation = m->second;
        if (!mutation.scope || *mutation.scope != scope ||
            !isAcknowledged(note.id, mutation, scope)) {
            continue;
        }
        if (mutation.deleted) {
            // Deleted here and on the server, and written again since.
            out.changed.push_back(note);
            continue;
        }
        const Receipt* r = receipt(note.id, scope);
        std::string digest = SyncableNote::from(note).contentDigest();
        if (!r->digest) {
            out.unverified.emplace_back(note.id, std::move(digest));
        } else if (*r->digest != digest) {
            out.changed.push_back(note);
        }
    }
    return out;
}

void NoteSyncJournal::recordUnjournaledChanges(const std::string& scope,
                                               const std::vector<Note>& notes) {
    if (scope.empty()) {
        return;
    }
    for (const Note& note : notes) {
        mutations[note.id] = Mutation{Uuid::random(), scope, false};
        changed(note.id);
    }
}

bool NoteSyncJournal::isUnverified(Uuid id, const std::string& scope) const {
    const Mutation* m = mutationInScope(id, scope);
    if (!m || m->deleted || !isAcknowledged(id, *m, scope)) {
        return false;
    }
    return !receipt(id, scope)->digest;
}

void NoteSyncJournal::adoptDigest(Uuid id, const std::string& scope, std::string digest) {
    if (!isUnverified(id, scope)) {
        return;
    }
    receipts[scope][id].digest = std::move(digest);
    changed(id);
}

bool NoteSyncJournal::isDeleted(Uuid id, const std::string& scope) const {
    const Mutation* m = mutationInScope(id, scope);
    return m && m->deleted;
}

bool NoteSyncJournal::hasPendingEdit(Uuid id, const std::string& scope) const {
    const Mutation* m = mutationInScope(id, scope);
    return m && !m->deleted && !isAcknowledged(id, *m, scope);
}

bool NoteSyncJournal::hasPendingDeletion(Uuid id, const std::string& scope) const {
    const Mutation* m = mutationInScope(id, scope);
    return m && m->deleted && !isAcknowledged(id, *m, scope);
}

std::optional<Uuid> NoteSyncJournal::trackedRevision(Uuid id, const std::string& scope) const {
    const Mutation* m = mutationInScope(id, scope);
    if (!m) {
        return std::nullopt;
    }
    return m->revision;
}

std::optional<std::string> NoteSyncJournal::acknowledgedVersion(Uuid id,
                                                                const std::string& scope) const {
    const Receipt* r = receipt(id, scope);
    if (!r) {
        return std::nullopt;
    }
    return r->remoteVersion;
}

std::int64_t NoteSyncJournal::acknowledgedSerial(Uuid id, const std::string& scope) const {
    const Receipt* r = receipt(id, scope);
    return r ? r->serial : 0;
}

UnreadableNoteCounts NoteSyncJournal::unreadableCounts(const std::string& scope) const {
    UnreadableNoteCounts counts;
    const auto it = unreadable.find(scope);
    if (it == unreadable.end()) {
        return counts;
    }
    for (const auto& [id, reason] : it->second) {
        ++(reason == UnreadableNoteReason::otherKey ? counts.otherKey : counts.damaged);
    }
    return counts;
}

namespace {

Json mutationJson(const NoteSyncJournal::Mutation& m) {
    return JsonObjectWriter()
        .put("revision", m.revision)
        .put("scope", m.scope)
        .put("deleted", m.deleted)
        .take();
}

NoteSyncJournal::Mutation mutationFromJson(const Json& json) {
    const JsonObjectReader reader(json);
    NoteSyncJournal::Mutation m;
    m.revision = reader.required<Uuid>("revision");
    m.scope = reader.optional<std::string>("scope");
    m.deleted = reader.required<bool>("deleted");
    return m;
}

Json receiptJson(const NoteSyncJournal::Receipt& r) {
    return JsonObjectWriter()
        .put("localRevision", r.localRevision)
        .put("remoteVersion", r.remoteVersion)
        .put("serial", r.serial > 0 ? std::optional<std::int64_t>(r.serial) : std::nullopt)
        .put("digest", r.digest)
        .take();
}

NoteSyncJournal::Receipt receiptFromJson(const Json& json) {
    const JsonObjectReader reader(json);
    NoteSyncJournal::Receipt r;
    r.localRevision = reader.required<Uuid>("localRevision");
    r.remoteVersion = reader.required<std::string>("remoteVersion");
    r.serial = reader.optional<std::int64_t>("serial").value_or(0);
    if (r.serial < 0) {
        throw JsonDecodingError("a receipt's serial is negative");
    }
    r.digest = reader.optional<std::string>("digest");
    return r;
}

UnreadableNoteReason reasonFromJson(const Json& json) {
    if (!json.is_string()) {
        throw JsonDecodingError("an unreadable note's reason is not a text");
    }
    const auto reason = fromRaw<UnreadableNoteReason>(json.get<std::string>());
    if (!reason) {
        throw JsonDecodingError("an unreadable note's reason is unknown");
    }
    return *reason;
}

const Json& requiredObject(const Json& parent, std::string_view key) {
    const auto it = parent.find(key);
    if (it == parent.end()) {
        throw JsonDecodingError("missing key \"" + std::string(key) + "\"");
    }
    if (!it->is_object()) {
        throw JsonDecodingError("\"" + std::string(key) + "\" is not an object");
    }
    return *it;
}

Uuid noteIDKey(const std::string& key) {
    const auto id = Uuid::parse(key);
    if (!id) {
        throw JsonDecodingError("note id key \"" + key + "\" is not a UUID");
    }
    return *id;
}

template <class T, class Decode>
std::map<Uuid, T> noteMapFromJson(const Json& object, Decode decode) {
    if (!object.is_object()) {
        throw JsonDecodingError("a note-id map is not an object");
    }
    std::map<Uuid, T> out;
    for (const auto& [key, value] : object.items()) {
        out[noteIDKey(key)] = decode(value);
    }
    return out;
}

Json cursorsJson(const std::map<std::string, std::vector<std::uint8_t>>& cursors) {
    Json out = Json::object();
    for (const auto& [scope, bytes] : cursors) {
        out[scope] = base64Encoded(bytes);
    }
    return out;
}

std::map<std::string, std::vector<std::uint8_t>> cursorsFromJson(const Json& json) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const auto& [scope, text] : json.items()) {
        if (!text.is_string()) {
            throw JsonDecodingError("cursor of \"" + scope + "\" is not a string");
        }
        auto bytes = base64Decoded(text.get<std::string>());
        if (!bytes) {
            throw JsonDecodingError("cursor of \"" + scope + "\" is not Base64");
        }
        out[scope] = std::move(*bytes);
    }
    return out;
}

Json entryJson(const NoteSyncJournal::NoteEntry& entry) {
    Json out = Json::object();
    if (entry.mutation) {
        out["mutation"] = mutationJson(*entry.mutation);
    }
    Json receipts = Json::object();
    for (const auto& [scope, r] : entry.receipts) {
        receipts[scope] = receiptJson(r);
    }
    out["receipts"] = std::move(receipts);
    if (!entry.unreadable.empty()) {
        Json unreadable = Json::object();
        for (const auto& [scope, reason] : entry.unreadable) {
            unreadable[scope] = std::string(rawValue(reason));
        }
        out["unreadable"] = std::move(unreadable);
    }
    return out;
}

NoteSyncJournal::NoteEntry entryFromJson(Uuid id, const Json& json) {
    const JsonObjectReader reader(json);
    NoteSyncJournal::NoteEntry entry;
    entry.id = id;
    if (reader.contains("mutation") && !json.at("mutation").is_null()) {
        entry.mutation = mutationFromJson(json.at("mutation"));
    }
    for (const auto& [scope, r] : requiredObject(json, "receipts").items()) {
        entry.receipts[scope] = receiptFromJson(r);
    }
    if (reader.contains("unreadable")) {
        for (const auto& [scope, reason] : requiredObject(json, "unreadable").items()) {
            entry.unreadable[scope] = reasonFromJson(reason);
        }
    }
    return entry;
}

} // namespace

NoteSyncJournal::NoteEntry NoteSyncJournal::entry(Uuid id) const {
    NoteEntry out;
    out.id = id;
    if (const auto it = mutations.find(id); it != mutations.end()) {
        out.mutation = it->second;
    }
    for (const auto& [scope, byNote] : receipts) {
        if (const auto it = byNote.find(id); it != byNote.end()) {
            out.receipts[scope] = it->second;
        }
    }
    for (const auto& [scope, byNote] : unreadable) {
        if (const auto it = byNote.find(id); it != byNote.end()) {
            out.unreadable[scope] = it->second;
        }
    }
    return out;
}

NoteSyncJournal::Update NoteSyncJournal::takeUpdate() {
    Update out;
    out.activeScope = activeScope;
    out.cursors = cursors;
    out.notes.reserve(changedNotes_.size());
    for (const Uuid& id : changedNotes_) {
        out.notes.push_back(entry(id));
    }
    changedNotes_.clear();
    headerChanged_ = false;
    return out;
}

void NoteSyncJournal::keepUnsaved(const Update& update) {
    headerChanged_ = true;
    for (const NoteEntry& e : update.notes) {
        changedNotes_.insert(e.id);
    }
}

void NoteSyncJournal::markSaved() {
    changedNotes_.clear();
    headerChanged_ = false;
    wholeChanged_ = false;
}

void NoteSyncJournal::rebaseOnto(NoteSyncJournal stored) {
    if (headerChanged_ || wholeChanged_) {
        stored.activeScope = activeScope;
        stored.cursors = cursors;
    }
    for (const Uuid& id : changedNotes_) {
        stored.applyEntry(entry(id));
    }
    stored.changedNotes_ = std::move(changedNotes_);
    stored.headerChanged_ = headerChanged_;
    stored.wholeChanged_ = wholeChanged_;
    *this = std::move(stored);
}

void NoteSyncJournal::apply(const Update& update) {
    activeScope = update.activeScope;
    cursors = update.cursors;
    for (const NoteEntry& e : update.notes) {
        applyEntry(e);
    }
}

void NoteSyncJournal::applyEntry(const NoteEntry& e) {
    if (e.mutation) {
        mutations[e.id] = *e.mutation;
    } else {
        mutations.erase(e.id);
    }
    for (auto it = receipts.begin(); it != receipts.end();) {
        it->second.erase(e.id);
        it = it->second.empty() ? receipts.erase(it) : std::next(it);
    }
    for (const auto& [scope, r] : e.receipts) {
        receipts[scope][e.id] = r;
    }
    for (auto it = unreadable.begin(); it != unreadable.end();) {
        it->second.erase(e.id);
        it = it->second.empty() ? unreadable.erase(it) : std::next(it);
    }
    for (const auto& [scope, reason] : e.unreadable) {
        unreadable[scope][e.id] = reason;
    }
}

Json NoteSyncJournal::Update::toJson() const {
    Json out = Json::object();
    if (activeScope) {
        out["activeScope"] = *activeScope;
    }
    out["cursors"] = cursorsJson(cursors);
    Json notesJson = Json::object();
    for (const NoteEntry& e : notes) {
        notesJson[e.id.uuidString()] = entryJson(e);
    }
    out["notes"] = std::move(notesJson);
    return out;
}

NoteSyncJournal::Update NoteSyncJournal::Update::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    Update out;
    out.activeScope = reader.optional<std::string>("activeScope");
    out.cursors = cursorsFromJson(requiredObject(json, "cursors"));
    for (const auto& [key, value] : requiredObject(json, "notes").items()) {
        out.notes.push_back(entryFromJson(noteIDKey(key), value));
    }
    return out;
}

Json NoteSyncJournal::toJson() const {
    Json out = Json::object();
    if (activeScope) {
        out["activeScope"] = *activeScope;
    }
    Json mutationsJson = Json::object();
    for (const auto& [id, m] : mutations) {
        mutationsJson[id.uuidString()] = mutationJson(m);
    }
    out["mutations"] = std::move(mutationsJson);
    Json receiptsJson = Json::object();
    for (const auto& [scope, byNote] : receipts) {
        Json inner = Json::object();
        for (const auto& [id, r] : byNote) {
            inner[id.uuidString()] = receiptJson(r);
        }
        receiptsJson[scope] = std::move(inner);
    }
    out["receipts"] = std::move(receiptsJson);
    out["cursors"] = cursorsJson(cursors);
    Json unreadableJson = Json::object();
    for (const auto& [scope, byNote] : unreadable) {
        if (byNote.empty()) {
            continue;
        }
        Json inner = Json::object();
        for (const auto& [id, reason] : byNote) {
            inner[id.uuidString()] = std::string(rawValue(reason));
        }
        unreadableJson[scope] = std::move(inner);
    }
    if (!unreadableJson.empty()) {
        out["unreadable"] = std::move(unreadableJson);
    }
    return out;
}

NoteSyncJournal NoteSyncJournal::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    NoteSyncJournal out;
    out.activeScope = reader.optional<std::string>("activeScope");
    out.mutations = noteMapFromJson<Mutation>(requiredObject(json, "mutations"), mutationFromJson);
    for (const auto& [scope, inner] : requiredObject(json, "receipts").items()) {
        out.receipts[scope] = noteMapFromJson<Receipt>(inner, receiptFromJson);
    }
    out.cursors = cursorsFromJson(requiredObject(json, "cursors"));
    if (json.contains("unreadable")) {
        for (const auto& [scope, inner] : requiredObject(json, "unreadable").items()) {
            out.unreadable[scope] = noteMapFromJson<UnreadableNoteReason>(inner, reasonFromJson);
        }
    }
    return out;
}

} // namespace orlune
