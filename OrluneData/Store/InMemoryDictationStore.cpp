#include "OrluneData/Store/InMemoryDictationStore.hpp"

#include "OrluneData/Store/LibraryOrder.hpp"

#include <unordered_map>
#include <utility>

namespace orlune {

struct InMemoryDictationStore::Maps {
    std::unordered_map<Uuid, Dictation> dictations;
    std::unordered_map<Uuid, Snippet> snippets;
    std::unordered_map<Uuid, CustomWord> words;
    std::unordered_map<Uuid, Note> notes;
    std::unordered_map<Uuid, Folder> folders;
};

namespace {

// The operations are coroutines that never suspend, so each runs whole once the queue lets it.
// They hold the maps by shared pointer, not the store: a task does not keep its store alive.
template <class M, class Record>
Task<void> put(std::shared_ptr<M> maps, std::unordered_map<Uuid, Record> M::*kind, Uuid id,
               Record record) {
    ((*maps).*kind).insert_or_assign(id, std::move(record));
    co_return;
}

template <class M, class Record>
Task<void> erase(std::shared_ptr<M> maps, std::unordered_map<Uuid, Record> M::*kind, Uuid id) {
    ((*maps).*kind).erase(id);
    co_return;
}

template <class M, class Record>
Task<std::vector<Record>> list(std::shared_ptr<M> maps, std::unordered_map<Uuid, Record> M::*kind,
                               void (*sort)(std::vector<Record>&)) {
    const auto& map = (*maps).*kind;
    std::vector<Record> out;
    out.reserve(map.size());
    for (const auto& entry : map) {
        out.push_back(entry.second);
    }
    sort(out);
    co_return out;
}

template <class M, class Record>
Task<std::optional<Record>> find(std::shared_ptr<M> maps, std::unordered_map<Uuid, Record> M::*kind,
                                 Uuid id) {
    const auto& map = (*maps).*kind;
    const auto found = map.find(id);
    if (found == map.end()) {
        co_return std::nullopt;
    }
    co_return found->second;
}

template <class M>
Task<void> removeFolder(std::shared_ptr<M> maps, Uuid id) {
    if (maps->folders.erase(id) == 0) {
        co_return;
    }
    for (auto& entry : maps->dictations) {
        if (entry.second.folderID == id) {
            entry.second.folderID.reset();
        }
    }
    for (auto& entry : maps->notes) {
        if (entry.second.folderID == id) {
            entry.second.folderID.reset();
        }
    }
}

} // namespace

InMemoryDictationStore::InMemoryDictationStore()
    : maps_(std::make_shared<Maps>()) {}

InMemoryDictationStore::~InMemoryDictationStore() = default;

Task<void> InMemoryDictationStore::saveDictation(Dictation dictation) {
    const Uuid id = dictation.id;
    return queue_.run(put(maps_, &Maps::dictations, id, std::move(dictation)));
}

Task<std::vector<Dictation>> InMemoryDictationStore::allDictations() {
    return queue_.run(list(maps_, &Maps::dictations, &LibraryOrder::sortDictations));
}

Task<std::optional<Dictation>> InMemoryDictationStore::dictation(Uuid id) {
    return queue_.run(find(maps_, &Maps::dictations, id));
}

Task<void> InMemoryDictationStore::deleteDictation(Uuid id) {
    return queue_.run(erase(maps_, &Maps::dictations, id));
}

Task<void> InMemoryDictationStore::upsertSnippet(Snippet snippet) {
    const Uuid id = snippet.id();
    return queue_.run(put(maps_, &Maps::snippets, id, std::move(snippet)));
}

Task<std::vector<Snippet>> InMemoryDictationStore::allSnippets() {
    return queue_.run(list(maps_, &Maps::snippets, &LibraryOrder::sortSnippets));
}

Task<void> InMemoryDictationStore::deleteSnippet(Uuid id) {
    return queue_.run(erase(maps_, &Maps::snippets, id));
}

Task<void> InMemoryDictationStore::upsertWord(CustomWord word) {
    const Uuid id = word.id;
    return queue_.run(put(maps_, &Maps::words, id, std::move(word)));
}

Task<std::vector<CustomWord>> InMemoryDictationStore::allWords() {
    return queue_.run(list(maps_, &Maps::words, &LibraryOrder::sortWords));
}

Task<void> InMemoryDictationStore::deleteWord(Uuid id) {
    return queue_.run(erase(maps_, &Maps::words, id));
}

Task<void> InMemoryDictationStore::upsertNote(Note note) {
    const Uuid id = note.id;
    return queue_.run(put(maps_, &Maps::notes, id, std::move(note)));
}

Task<std::vector<Note>> InMemoryDictationStore::allNotes() {
    return queue_.run(list(maps_, &Maps::notes, &LibraryOrder::sortNotes));
}

Task<std::optional<Note>> InMemoryDictationStore::note(Uuid id) {
    return queue_.run(find(maps_, &Maps::notes, id));
}

Task<void> InMemoryDictationStore::deleteNote(Uuid id) {
    return queue_.run(erase(maps_, &Maps::notes, id));
}

Task<void> InMemoryDictationStore::upsertFolder(Folder folder) {
    const Uuid id = folder.id;
    return queue_.run(put(maps_, &Maps::folders, id, std::move(folder)));
}

Task<std::vector<Folder>> InMemoryDictationStore::allFolders() {
    return queue_.run(list(maps_, &Maps::folders, &LibraryOrder::sortFolders));
}

Task<void> InMemoryDictationStore::deleteFolder(Uuid id) {
    return queue_.run(removeFolder(maps_, id));
}

} // namespace orlune
