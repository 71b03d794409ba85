#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/LibraryItemKind.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

// The read-only view that dictations and notes share in lists, cards and search. Records make
// it with their `libraryItem()`; it is a snapshot, not a live reference.
struct LibraryItem {
    Uuid id;
    LibraryItemKind kind = LibraryItemKind::dictation;
    // The item's own title; absent when it has none.
    std::optional<std::string> title;
    // Absent = unfiled.
    std::optional<Uuid> folderID;
    bool pinned = false;
    // The text shown, searched and copied.
    std::string text;
    Date createdAt;
    Date updatedAt;

    // The stored title when it is not blank (untrimmed), else the heuristic title of `text`
    // (at most 6 words), else "Untitled" or "Untitled note". Pure.
    std::string displayTitle() const;

    bool operator==(const LibraryItem&) const = default;
};

} // namespace orlune

template <>
struct std::hash<orlune::LibraryItem> {
    std::size_t operator()(const orlune::LibraryItem& item) const noexcept;
};
