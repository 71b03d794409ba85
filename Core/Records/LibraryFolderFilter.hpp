#pragma once

#include "Core/Base/Uuid.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace orlune {

// Which items a library list shows: all, the unfiled ones, or those in one folder. No raw value
// and no JSON form.
class LibraryFolderFilter {
public:
    enum class Kind { all, unfiled, folder };

    static LibraryFolderFilter all() { return LibraryFolderFilter(Kind::all, std::nullopt); }
    static LibraryFolderFilter unfiled() {
        return LibraryFolderFilter(Kind::unfiled, std::nullopt);
    }
    static LibraryFolderFilter folder(Uuid id) { return LibraryFolderFilter(Kind::folder, id); }

    Kind kind() const { return kind_; }
    // The folder of a `folder` filter; absent for `all` and `unfiled`.
    const std::optional<Uuid>& folderID() const { return folderID_; }

    // Whether an item filed in `itemFolder` (absent = unfiled) belongs under the filter.
    bool matches(const std::optional<Uuid>& itemFolder) const;

    bool operator==(const LibraryFolderFilter&) const = default;

private:
    LibraryFolderFilter(Kind kind, std::optional<Uuid> id)
        : kind_(kind)
        , folderID_(id) {}
    Kind kind_;
    std::optional<Uuid> folderID_;
};

} // namespace orlune

// Combines the case (all 0, unfiled 1, folder 2) and the folder's UUID.
template <>
struct std::hash<orlune::LibraryFolderFilter> {
    std::size_t operator()(const orlune::LibraryFolderFilter& filter) const noexcept;
};
