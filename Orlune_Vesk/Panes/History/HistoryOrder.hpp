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
// over a long history copies no dictation. The display order is sorted once per list; the
// folded texts are made on the first query and kept until the list changes. A value.
class HistoryOrder {
public:
    // A new list; what was kept for the old one goes.
    void setSource(const std::vector<Dictation>* source);

    // The positions in the source of the dictations of `filter` that match `query`, in
    // display order.
    std::vector<std::uint32_t> visible(const LibraryFolderFilter& filter, std::string_view query);

private:
    void fold();

    const std::vector<Dictation>* source_ = nullptr;
    // Every position, in display order.
    std::vector<std::uint32_t> order_;
    // Per position: the folded display title, a NUL, then the folded text; and where the NUL is.
    std::vector<std::string> folded_;
    std::vector<std::uint32_t> titleEnd_;
};

} // namespace orlune
