#include "Orlune_Vesk/Panes/Notes/NotesSearchCache.hpp"

#include "OrluneFeatures/Library/LibrarySorting.hpp"
#include "OrluneFeatures/Library/LibraryText.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace orlune {

void NotesSearchCache::setNotes(const std::vector<Note>& notes) {
    std::unordered_map<Uuid, std::size_t> known;
    known.reserve(ordered_.size());
    for (std::size_t i = 0; i < ordered_.size(); ++i) {
        known.emplace(ordered_[i].id, i);
    }
    const std::hash<std::string> hash;
    std::vector<Entry> entries(notes.size());
    // Only what the order looks at: pinned, updatedAt, the id.
    std::vector<LibraryItem> keys(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Note& note = notes[i];
        Entry& entry = entries[i];
        entry.note = &note;
        entry.id = note.id;
        entry.titleHash = hash(note.title);
        entry.bodyHash = hash(note.body);
        const auto found = known.find(note.id);
        if (found != known.end() && ordered_[found->second].titleHash == entry.titleHash &&
            ordered_[found->second].bodyHash == entry.bodyHash) {
            entry.foldedTitle = std::move(ordered_[found->second].foldedTitle);
            entry.foldedBody = std::move(ordered_[found->second].foldedBody);
        } else {
            const LibraryItem item = note.libraryItem();
            entry.foldedTitle = LibraryText::folded(item.displayTitle());
            entry.foldedBody = LibraryText::folded(item.text);
        }
        keys[i].id = note.id;
        keys[i].pinned = note.pinned;
        keys[i].updatedAt = note.updatedAt;
    }
    std::vector<std::size_t> order(notes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
        return LibrarySorting::precedes(keys[a], keys[b]);
    });
    ordered_.clear();
    ordered_.reserve(order.size());
    for (const std::size_t i : order) {
        ordered_.push_back(std::move(entries[i]));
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
