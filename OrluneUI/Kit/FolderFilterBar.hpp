#pragma once

#include "Core/Records/Folder.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"
#include "OrluneUI/Kit/Binding.hpp"

#include <QScrollArea>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;

namespace orlune {

class FolderChip;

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

// The horizontally scrolling row of folder chips (no visible scroll bar), padded 16 by 4, with
// 8 points between chips. A chip keeps its identity (and focus) by folder id across updates.
class FolderFilterBar final : public QScrollArea {
    Q_OBJECT

public:
    FolderFilterBar(std::vector<Folder> folders, Binding<LibraryFolderFilter> selection,
                    std::function<void(const LibraryFolderFilter&)> onSelect,
                    QWidget* parent = nullptr);

    // New folders from the owner; also re-reads the binding.
    void setFolders(std::vector<Folder> folders);
    // Re-reads the binding (after the owner changed it).
    void refresh();
    // The chips in display order.
    std::vector<FolderChip*> chips() const;

    QSize sizeHint() const override;

private:
    FolderChip* chipFor(const std::string& key, const FolderFilterChoices::Chip& chip);

    FolderFilterChoices choices_;
    QWidget* row_;
    QHBoxLayout* layout_;
    std::map<std::string, FolderChip*> byKey_;
    std::vector<FolderChip*> order_;
};

} // namespace orlune
