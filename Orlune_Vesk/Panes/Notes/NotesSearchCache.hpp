#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"
#include "Core/Records/Note.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The notes list's visible notes by the library's own rules (LibrarySorting, LibraryText:
// the folder filter, the lower-cased display title or body containing the trimmed query,
// pinned first, then newest), with the costly parts kept between calls: the lower-cased forms
// of each note's title and body (made again only for a note whose title or body changed) and
// the display order (sorted again only when the list changed). So a keystroke in the search
// field only compares, and a save that reloads the list lower-cases only the saved note.
class NotesSearchCache {
public:
    // The model's list as it is now; it must stay unchanged until the next call (the cache
    // points into it).
    void setNotes(const std::vector<Note>& notes);
    std::vector<Note> visibleNotes(const LibraryFolderFilter& filter, std::string_view query) const;

private:
    struct Entry {
        // Into the list of the last setNotes, which may be gone by the next one.
        const Note* note = nullptr;
        Uuid id;
        // What the folded forms were made of.
        std::size_t titleHash = 0;
        std::size_t bodyHash = 0;
        std::string foldedTitle;
        std::string foldedBody;
    };

    std::vector<Entry> ordered_;
};

} // namespace orlune
