#include "Orlune_Vesk/HUD/HUDReshapeCard.hpp"

#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/HUD/HUDIconButton.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include <QPainter>
#include <QVBoxLayout>

namespace orlune {

HUDReshapeCard::HUDReshapeCard(std::shared_ptr<TransformPreviewModel> reshape, bool canPaste,
                               std::function<void(std::string)> onPaste, QWidget* parent)
    : QWidget(parent)
    , reshape_(std::move(reshape))
    , canPaste_(canPaste)
    , onPaste_(std::move(onPaste)) {
    setObjectName(QStringLiteral("hud.reshapeCard"));
    setFixedWidth(kWidth);
    // The card is dark whatever the desktop: the preview inside draws in the dark scheme.
    KitEnvironment::setAppearance(this, Appearance::dark);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    const std::weak_ptr<TransformPreviewModel> weak = reshape_;
    ReshapePreview::Options options;
    options.scrollsText = true;
    options.onCancel = [weak] {
        if (const auto model = weak.lock()) {
            model->reset();
        }
    };
    options.onRetry = [weak] {
        if (const auto model = weak.lock()) {
            model->retry();
        }
    };
    options.textActions = [this](const std::string& text, QWidget* host) -> QWidget* {
        return new ReshapeTextActions(
            text, {},
            [this, text](QWidget* cells) -> std::vector<QWidget*> {
                auto* paste = new ReshapeActionButton(
                    {QStringLiteral("Paste"), "arrow.down.doc"}, {true},
                    [this, text] {
                        if (onPaste_) {
                            onPaste_(text);
                        }
                    },
                    cells);
                KitAccessibility::setIdentifier(paste, QStringLiteral("hud.reshape.paste"));
                paste->setToolTip(QString::fromUtf8(kPasteHelp));
                KitAccessibility::setHint(paste, QString::fromUtf8(kPasteHelp));
                paste->setVisible(canPaste_);
                paste_ = paste;
                return {paste};
            },
            host);
    };
    preview_ = new ReshapePreview(reshape_->state(), std::move(options), this);
    column->addWidget(preview_);
    close_ = new HUDIconButton(
        {"xmark", 11, QFont::Bold, HUDLook::text(0.65), {}, 28, {}},
        QStringLiteral("Close reshape"),
        [weak] {
            if (const auto model = weak.lock()) {
                model->reset();
            }
        },
        this);
    KitAccessibility::setIdentifier(close_, QStringLiteral("hud.reshape.close"));
    observation_ = reshape_->observe(TransformPreviewModel::Property::state, [this] { refresh(); });
    refresh();
}

HUDReshapeCard::~HUDReshapeCard() {
    observation_.cancel();
}

ReshapeActionButton* HUDReshapeCard::pasteButton() const {
    ReshapeActionButton* paste = paste_.data();
    return paste != nullptr && !paste->isHidden() ? paste : nullptr;
}

void HUDReshapeCard::setCanPaste(bool canPaste) {
    canPaste_ = canPaste;
    if (paste_) {
        paste_->setVisible(canPaste);
    }
}

void HUDReshapeCard::refresh() {
    preview_->setState(reshape_->state());
    const auto* finished = std::get_if<TransformPreviewState::Finished>(&reshape_->state().value());
    const bool image = finished != nullptr && !finished->result.isText();
    setMaximumHeight(image ? 260 : 270);
    close_->raise();
    updateGeometry();
}

void HUDReshapeCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    close_->move(width() - 8 - close_->width(), 8);
}

void HUDReshapeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    HUDLook::paintSurface(p, QRectF(rect()), 24);
}

} // namespace orlune
