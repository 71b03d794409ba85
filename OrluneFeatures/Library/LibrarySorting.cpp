#include "OrluneFeatures/Library/LibrarySorting.hpp"

#include "OrluneFeatures/Library/LibraryText.hpp"

namespace orlune {

bool LibrarySorting::precedes(const LibraryItem& a, const LibraryItem& b) {
    if (a.pinned != b.pinned) {
        return a.pinned;
    }
    if (a.updatedAt != b.updatedAt) {
        return a.updatedAt > b.updatedAt;
    }
    return a.id.uuidString() > b.id.uuidString();
}

bool LibrarySorting::matchesQuery(const LibraryItem& item, std::string_view preparedQuery) {
    return LibraryText::matches(item.displayTitle(), preparedQuery) ||
           LibraryText::matches(item.text, preparedQuery);
}

std::string LibrarySorting::preparedQuery(std::string_view query) {
    return LibraryText::query(query);
}

} // namespace orlune
