/*
 * Tests an item's folder against the filter, and hashes the filter by kind and folder.
 */
#include "Core/Records/LibraryFolderFilter.hpp"

#include "Core/Records/HashCombine.hpp"

namespace orlune {

bool LibraryFolderFilter::matches(const std::optional<Uuid>& itemFolder) const {
    switch (kind_) {
    case Kind::all:
        return true;
    case Kind::unfiled:
        return !itemFolder;
    case Kind::folder:
        // The first test is needed because two empty optionals compare equal.
        return itemFolder && itemFolder == folderID_;
    }
    return false;
}

} // namespace orlune

std::size_t std::hash<orlune::LibraryFolderFilter>::operator()(
    const orlune::LibraryFolderFilter& filter) const noexcept {
    std::size_t seed = 0;
    // Keeps `all` and `unfiled` apart, as neither has a folder to feed.
    orlune::hashCombine(seed, static_cast<int>(filter.kind()));
    if (filter.folderID()) {
        orlune::hashCombine(seed, *filter.folderID());
    }
    return seed;
}
