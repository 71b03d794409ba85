#pragma once

#include "Core/Records/LibraryFolderFilter.hpp"
#include "Core/Records/LibraryItem.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlune {

// The one rule by which the history and notes lists narrow their records to a folder and a
// search text and put them in display order: pinned first, then the later updatedAt (a
// dictation's createdAt), then the greater id text. Pure.
struct LibrarySorting {
    LibrarySorting() = delete;

    // The records (Dictation or Note: anything with libraryItem()) whose folder the filter
    // matches and that match `query`, in display order (a stable sort). A query that is blank
    // after trimming filters nothing.
    template <class Record>
    static std::vector<Record> visibleItems(const std::vector<Record>& records,
                                            const LibraryFolderFilter& filter,
                                            std::string_view query);

    // Whether `a` comes before `b`: exactly one pinned, the pinned one; else the later
    // updatedAt; else the greater canonical id text. Equal ids: neither.
    static bool precedes(const LibraryItem& a, const LibraryItem& b);

    // Whether the lower-cased display title contains the prepared query (LibraryText::query),
    // or else the lower-cased text does.
    static bool matchesQuery(const LibraryItem& item, std::string_view preparedQuery);

private:
    static std::string preparedQuery(std::string_view query);
};

template <class Record>
std::vector<Record> LibrarySorting::visibleItems(const std::vector<Record>& records,
                                                 const LibraryFolderFilter& filter,
                                                 std::string_view query) {
    std::string prepared = preparedQuery(query);
    std::vector<std::pair<LibraryItem, const Record*>> kept;
    kept.reserve(records.size());
    for (const Record& record : records) {
        LibraryItem item = record.libraryItem();
        if (!filter.matches(item.folderID)) {
            continue;
        }
        if (!prepared.empty() && !matchesQuery(item, prepared)) {
            continue;
        }
        kept.emplace_back(std::move(item), &record);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return precedes(a.first, b.first); });
    std::vector<Record> out;
    out.reserve(kept.size());
    for (const auto& entry : kept) {
        out.push_back(*entry.second);
    }
    return out;
}

} // namespace orlune
