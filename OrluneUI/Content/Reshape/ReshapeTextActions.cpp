/*
 * Offers a finished text for copying, sharing and, when a save is given, saving as a note. Copying
 * reads text_ at the tap, while the share menu holds content of its own that setText() replaces. A
 * save runs as a coroutine and comes back through finishSave(), which records the outcome before
 * the button is relabelled. cells() decides what shows and in which order, and relayout() puts
 * that into the grid.
 */
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"

#include "Core/Async/Handle.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"

#include <QGridLayout>

namespace orlune {

// copied_ is declared last and so destroyed first, before the QWidget base deletes the button that
// its callback reaches through refreshCopy().
ReshapeTextActions::ReshapeTextActions(std::string text, SaveAsNote onSaveAsNote, ExtraCells extra,
                                       QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , onSaveAsNote_(std::move(onSaveAsNote))
    , copied_(this, [this](bool) { refreshCopy(); }) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(static_cast<int>(OrluneSpacing::xs));
    grid_->setVerticalSpacing(static_cast<int>(OrluneSpacing::xs));
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    if (extra) {
        extra_ = extra(this);
    }
    copy_ = new ReshapeActionButton(
        {QStringLiteral("Copy"), "doc.on.doc"}, {}, [this] { copyText(); }, this);
    KitAccessibility::setIdentifier(copy_, QStringLiteral("reshape.copy"));
    shareMenu_ = new ShareMenu(ShareContent::ofText(text_), this);
    share_ = new ReshapeActionButton(
        {QStringLiteral("Share"), "square.and.arrow.up"}, {},
        [this] { shareMenu_->popUpBelow(share_); }, this);
    KitAccessibility::setIdentifier(share_, QStringLiteral("reshape.share"));
    if (onSaveAsNote_) {
        save_ = new ReshapeActionButton(
            {QStringLiteral("Save as note"), "note.text.badge.plus"}, {}, [this] { saveAsNote(); },
            this);
        KitAccessibility::setIdentifier(save_, QStringLiteral("reshape.saveNote"));
    }
    relayout();
}

ReshapeTextActions::~ReshapeTextActions() = default;

// The save callable receives no text, so what it stores is up to the owner and does not follow
// from text_.
void ReshapeTextActions::setText(std::string text) {
    text_ = std::move(text);
    shareMenu_->setContent(ShareContent::ofText(text_));
}

// Asks isHidden() because isVisible() is false for every child until the parent is shown, which
// would drop the extra cells when the constructor lays out.
std::vector<QWidget*> ReshapeTextActions::cells() const {
    std::vector<QWidget*> out;
    for (QWidget* cell : extra_) {
        // An extra cell that renders nothing takes no room.
        if (cell != nullptr && !cell->isHidden()) {
            out.push_back(cell);
        }
    }
    out.push_back(copy_);
    out.push_back(share_);
    if (save_ != nullptr) {
        out.push_back(save_);
    }
    return out;
}

void ReshapeTextActions::relayout() {
    // removeWidget() leaves a cell alive under the same parent. Hidden extras are taken out too,
    // since an earlier call may have placed them.
    for (QWidget* cell : extra_) {
        if (cell != nullptr) {
            grid_->removeWidget(cell);
        }
    }
    for (QWidget* cell : {copy_, share_, save_}) {
        if (cell != nullptr) {
            grid_->removeWidget(cell);
        }
    }
    const std::vector<QWidget*> shown = cells();
    // With one extra cell shown, Copy has index 1 and sits in row 0, column 1; once that cell is
    // hidden, Copy moves to column 0 and Share takes its place.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        grid_->addWidget(shown[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    updateGeometry();
}

bool ReshapeTextActions::copyText() {
    // A write that did not take must not read "Copied".
    const bool copied = ShareServices::of(this).clipboard->writeText(text_);
    if (copied) {
        copied_.show();
    }
    return copied;
}

void ReshapeTextActions::saveAsNote() {
    Executor* executor = KitEnvironment::executor(this);
    if (!onSaveAsNote_ || executor == nullptr) {
        return;
    }
    // Not kept: a second tap while one runs starts another, and the last to finish decides.
    (void)spawn(*executor, runSave(onSaveAsNote_, QPointer<ReshapeTextActions>(this)));
}

// Static, with arguments by value: the coroutine frame keeps the callable alive while suspended,
// even if the view is destroyed meanwhile. The QPointer is then null and the outcome is dropped.
Task<void> ReshapeTextActions::runSave(SaveAsNote save, QPointer<ReshapeTextActions> self) {
    bool saved = false;
    try {
        saved = co_await save();
    } catch (...) {
        // A save that fails by throwing did not save.
        saved = false;
    }
    if (self) {
        self->finishSave(saved);
    }
}

void ReshapeTextActions::finishSave(bool saved) {
    saved_ = saved;
    refreshSave();
}

void ReshapeTextActions::refreshCopy() {
    copy_->setLabel(
        {copied_.isShowing() ? QStringLiteral("Copied") : QStringLiteral("Copy"), "doc.on.doc"});
}

void ReshapeTextActions::refreshSave() {
    if (save_ == nullptr) {
        return;
    }
    // An empty optional equals neither true nor false, so with no outcome the last branch applies
    // and the button stays enabled.
    if (saved_ == true) {
        save_->setLabel({QStringLiteral("Saved to Notes"), "checkmark"});
    } else if (saved_ == false) {
        save_->setLabel({QStringLiteral("Couldn't save"), "note.text.badge.plus"});
    } else {
        save_->setLabel({QStringLiteral("Save as note"), "note.text.badge.plus"});
    }
    save_->setEnabled(saved_ != true);
}

} // namespace orlune
