#include "Orlune_Vesk/Panes/Notes/NotesSearchCache.hpp"

#include "OrluneFeatures/Library/LibrarySorting.hpp"
#include "OrluneFeatures/Library/LibraryText.hpp"

#include <algorithm>
#include <utility>

namespace orlune {

void NotesSearchCache::setNotes(const std::vector<Note>& notes) {
    std::unordered_map<Uuid, Entry*> known;
    known.reserve(ordered_.size());
    for (Entry& entry : ordered_) {
        known.emplace(entry.id, &entry);
    }
    // Only what the order looks at: pinned, updatedAt, the id.
    std::vector<std::pair<LibraryItem, Entry>> next;
    next.reserve(notes.size());
    for (const Note& note : notes) {
        Entry entry;
        entry.note = &note;
        entry.id = note.id;
        const auto found = known.find(note.id);
        if (found != known.end() && found->second->title == note.title &&
            found->second->body == note.body) {
            entry.title = std::move(found->second->title);
            entry.body = std::move(found->second->body);
            entry.foldedTitle = std::move(found->second->foldedTitle);
            entry.foldedBody = std::move(found->second->foldedBody);
        } else {
            const LibraryItem item = note.libraryItem();
            entry.title = note.title;
            entry.body = note.body;
            entry.foldedTitle = LibraryText::folded(item.displayTitle());
            entry.foldedBody = LibraryText::folded(item.text);
        }
        LibraryItem key;
        key.id = note.id;
        key.pinned = note.pinned;
        key.updatedAt = note.updatedAt;
        next.emplace_back(std::move(key), std::move(entry));
    }
    std::stable_sort(next.begin(), next.end(), [](const auto& a, const auto& b) {
        return LibrarySorting::precedes(a.first, b.first);
    });
    ordered_.clear();
    ordered_.reserve(next.size());
    for (auto& pair : next) {
        ordered_.push_back(std::move(pair.second));
    }
}

std::vector<Note> NotesSearchCache::visibleNotes(const LibraryFolderFilter& filter,
                                                 std::string_view query) const {
    const std::string prepared = LibraryText::query(query);
    std::vector<Note> out;
    out.reserve(ordered_.size());
    for (const Entry& entry : ordered_) {
        if (!filter.matches(entry.note->folderID)) {
            continue;
        }
        if (!prepared.empty() && entry.foldedTitle.find(prepared) == std::string::npos &&
            entry.foldedBody.find(prepared) == std::string::npos) {
            continue;
        }
        out.push_back(*entry.note);
    }
    return out;
}

} // namespace orlune
