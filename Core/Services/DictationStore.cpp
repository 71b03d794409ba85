#include "Core/Services/DictationStore.hpp"

#include <algorithm>

namespace orlune {

namespace {

template <class Record>
std::optional<Record> withId(std::vector<Record> records, const Uuid& id) {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&id](const Record& record) { return record.id == id; });
    if (found == records.end()) {
        return std::nullopt;
    }
    return std::move(*found);
}

Task<std::optional<Dictation>> dictationIn(DictationStore* store, Uuid id) {
    std::vector<Dictation> all = co_await store->allDictations();
    co_return withId(std::move(all), id);
}

Task<std::optional<Note>> noteIn(DictationStore* store, Uuid id) {
    std::vector<Note> all = co_await store->allNotes();
    co_return withId(std::move(all), id);
}

Task<void> writeEachNote(DictationStore* store, std::vector<DictationStore::NoteWrite> writes) {
    for (DictationStore::NoteWrite& w : writes) {
        if (w.note) {
            co_await store->upsertNote(std::move(*w.note));
        } else {
            co_await store->deleteNote(w.id);
        }
    }
}

} // namespace

Task<std::optional<Dictation>> DictationStore::dictation(Uuid id) {
    return dictationIn(this, id);
}

Task<std::optional<Note>> DictationStore::note(Uuid id) {
    return noteIn(this, id);
}

Task<void> DictationStore::writeNotes(std::vector<NoteWrite> writes) {
    return writeEachNote(this, std::move(writes));
}

Task<void> DictationStore::writePendingChanges() {
    co_return;
}

} // namespace orlune
