#pragma once

// moc cannot parse the JSON library under the folder record; it needs none of it.
#ifndef Q_MOC_RUN
#include "OrluneUI/Kit/FolderFilterChoices.hpp"
#endif

#include <QScrollArea>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;

namespace orlune {

class FolderChip;
class KitRadioGroup;

// The horizontally scrolling row of folder chips (no visible scroll bar), padded 16 by 4, with
// 8 points between chips. A chip keeps its identity (and focus) by folder id across updates.
// The chips are one radio group: one Tab stop, the arrow keys move and choose.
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
    QSize minimumSizeHint() const override;

private:
    FolderChip* chipFor(const std::string& key, const FolderFilterChoices::Chip& chip);

    FolderFilterChoices choices_;
    QWidget* row_;
    QHBoxLayout* layout_;
    std::map<std::string, FolderChip*> byKey_;
    std::vector<FolderChip*> order_;
    KitRadioGroup* radio_;
};

} // namespace orlune
