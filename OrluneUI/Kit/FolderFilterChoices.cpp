#include "OrluneUI/Kit/FolderFilterChoices.hpp"

namespace orlune {

FolderFilterChoices::FolderFilterChoices(std::vector<Folder> folders,
                                         Binding<LibraryFolderFilter> selection,
                                         std::function<void(const LibraryFolderFilter&)> onSelect)
    : folders_(std::move(folders))
    , selection_(std::move(selection))
    , onSelect_(std::move(onSelect)) {}

std::vector<FolderFilterChoices::Chip> FolderFilterChoices::chips() const {
    const LibraryFolderFilter current = selection_.get();
    std::vector<Chip> out;
    out.push_back({QStringLiteral("All"), "tray.full", LibraryFolderFilter::all(), false});
    out.push_back({QStringLiteral("Unfiled"), "tray", LibraryFolderFilter::unfiled(), false});
    for (const Folder& folder : folders_) {
        out.push_back({QString::fromStdString(folder.name), "folder",
                       LibraryFolderFilter::folder(folder.id), false});
    }
    for (Chip& chip : out) {
        chip.isSelected = chip.filter == current;
    }
    return out;
}

void FolderFilterChoices::choose(const LibraryFolderFilter& filter) const {
    if (selection_.get() == filter) {
        return;
    }
    selection_.set(filter);
    if (onSelect_) {
        onSelect_(filter);
    }
}

} // namespace orlune
