#pragma once

#include "Core/Records/Folder.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"
#include "OrluneUI/Kit/Binding.hpp"

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace orlune {

// The choices of the folder filter bar: "All", "Unfiled", then one per folder in the given
// order; choosing an unselected one writes the binding and then tells `onSelect`. A pure model.
class FolderFilterChoices {
public:
    struct Chip {
        QString title;
        std::string systemImage;
        LibraryFolderFilter filter;
        bool isSelected = false;
    };

    FolderFilterChoices(std::vector<Folder> folders, Binding<LibraryFolderFilter> selection,
                        std::function<void(const LibraryFolderFilter&)> onSelect);

    std::vector<Chip> chips() const;
    // Does nothing for the current filter.
    void choose(const LibraryFolderFilter& filter) const;
    void setFolders(std::vector<Folder> folders) { folders_ = std::move(folders); }
    const std::vector<Folder>& folders() const { return folders_; }

private:
    std::vector<Folder> folders_;
    Binding<LibraryFolderFilter> selection_;
    std::function<void(const LibraryFolderFilter&)> onSelect_;
};

} // namespace orlune
