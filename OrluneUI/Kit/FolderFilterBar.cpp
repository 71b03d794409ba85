#include "OrluneUI/Kit/FolderFilterBar.hpp"

#include "OrluneUI/Kit/FolderChip.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitRadioGroup.hpp"

#include <QHBoxLayout>
#include <QScrollBar>

namespace orlune {

FolderFilterBar::FolderFilterBar(std::vector<Folder> folders,
                                 Binding<LibraryFolderFilter> selection,
                                 std::function<void(const LibraryFolderFilter&)> onSelect,
                                 QWidget* parent)
    : QScrollArea(parent)
    , choices_(std::move(folders), std::move(selection), std::move(onSelect))
    , row_(new QWidget)
    , layout_(new QHBoxLayout(row_))
    , radio_(new KitRadioGroup(this)) {
    // The chips are the stops of the Tab key, not the area around them.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    layout_->setContentsMargins(16, 4, 16, 4);
    layout_->setSpacing(8);
    layout_->addStretch(1);
    setWidget(row_);
    // setWidget() turns the row's background on: the chips stand on their owner's canvas.
    row_->setAutoFillBackground(false);
    KitAccessibility::setRole(row_, QAccessible::Grouping);
    KitAccessibility::setLabel(row_, QStringLiteral("Folders"));
    connect(radio_, &KitRadioGroup::moved, this,
            [this](KitButton* chip) { ensureWidgetVisible(chip); });
    refresh();
}

void FolderFilterBar::setFolders(std::vector<Folder> folders) {
    choices_.setFolders(std::move(folders));
    refresh();
}

FolderChip* FolderFilterBar::chipFor(const std::string& key,
                                     const FolderFilterChoices::Chip& chip) {
    if (const auto it = byKey_.find(key); it != byKey_.end()) {
        it->second->setTitle(chip.title);
        return it->second;
    }
    const LibraryFolderFilter filter = chip.filter;
    auto* made = new FolderChip(
        chip.title, chip.isSelected, chip.systemImage,
        [this, filter] {
            choices_.choose(filter);
            refresh();
        },
        row_);
    byKey_.emplace(key, made);
    return made;
}

void FolderFilterBar::refresh() {
    const std::vector<FolderFilterChoices::Chip> chips = choices_.chips();
    std::vector<FolderChip*> order;
    const FolderChip* chosen = nullptr;
    std::map<std::string, FolderChip*> kept;
    for (const auto& chip : chips) {
        std::string key = chip.filter.kind() == LibraryFolderFilter::Kind::all       ? "all"
                          : chip.filter.kind() == LibraryFolderFilter::Kind::unfiled ? "unfiled"
                                                                                     : "";
        if (key.empty()) {
            key = chip.filter.folderID()->uuidString();
        }
        FolderChip* widget = chipFor(key, chip);
        widget->setSelected(chip.isSelected);
        chosen = chip.isSelected ? widget : chosen;
        order.push_back(widget);
        kept.emplace(key, widget);
    }
    for (auto& [key, widget] : byKey_) {
        if (kept.find(key) == kept.end()) {
            widget->deleteLater();
        }
    }
    byKey_ = std::move(kept);
    for (FolderChip* widget : order) {
        layout_->removeWidget(widget);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        layout_->insertWidget(static_cast<int>(i), order[i]);
    }
    radio_->setMembers(std::vector<KitButton*>(order.begin(), order.end()));
    radio_->setChecked(chosen);
    order_ = std::move(order);
}

std::vector<FolderChip*> FolderFilterBar::chips() const {
    return order_;
}

QSize FolderFilterBar::sizeHint() const {
    return QSize(QScrollArea::sizeHint().width(), row_->sizeHint().height());
}

QSize FolderFilterBar::minimumSizeHint() const {
    // The scroll area's own minimum keeps room for scroll bars, which never show here.
    return QSize(0, row_->sizeHint().height());
}

} // namespace orlune
