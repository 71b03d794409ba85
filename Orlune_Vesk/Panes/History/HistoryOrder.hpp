#pragma once

#include "Core/Records/Dictation.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The visible rows of a history list by the library's one rule (LibrarySorting: the folder
// filter, then the query on the lower-cased display title or text, pinned first, newest
// first, the greater id text on a tie), as positions in the history's own list, so a query
// over a long history copies no dictation. The display order is sorted once per list, and a
// list that changes by one dictation (a new take, an edit, a deletion) keeps it without sorting
// again; the folded texts are made on the first query and kept likewise. A value.
class HistoryOrder {
public:
    // A new list; what was kept for the old one goes.
    void setSource(const std::vector<Dictation>* source);
    // The source (the same list) gained the dictation now at `position`; those after it moved
    // up by one.
    void inserted(std::uint32_t position);
    // The source's dictation at `position` was replaced in place.
    void replaced(std::uint32_t position);
    // The dictation that was at `position` left the source; those after it moved down by one.
    void removed(std::uint32_t position);

    // The positions in the source of the dictations of `filter` that match `query`, in
    // display order.
    std::vector<std::uint32_t> visible(const LibraryFolderFilter& filter, std::string_view query);
    // Whether the dictation at `position` is among them.
    bool shows(std::uint32_t position, const LibraryFolderFilter& filter, std::string_view query);
    // Whether the dictation at position `a` shows before the one at `b`.
    bool before(std::uint32_t a, std::uint32_t b) const;

private:
    void fold();
    bool matches(std::uint32_t position, const LibraryFolderFilter& filter,
                 const std::string& prepared) const;
    std::string foldedText(const Dictation& dictation, std::uint32_t& titleEnd) const;
    // Puts `position` where it belongs in the display order.
    void place(std::uint32_t position);

    const std::vector<Dictation>* source_ = nullptr;
    // Every position, in display order.
    std::vector<std::uint32_t> order_;
    // Per position: the folded display title, a NUL, then the folded text; and where the NUL is.
    std::vector<std::string> folded_;
    std::vector<std::uint32_t> titleEnd_;
};

} // namespace orlune
