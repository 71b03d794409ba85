#include "Orlune_Vesk/Panes/History/Detail/DetailReshapeControl.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DetailSheetDialog.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlune {

namespace {

// The reshape sheet: it only tells the model to stop; the control closes it once idle.
class ReshapeSheet final : public DetailSheetDialog {
public:
    ReshapeSheet(std::weak_ptr<TransformPreviewModel> preview, QWidget* parent)
        : DetailSheetDialog(
              Frame{
                  .title = QStringLiteral("Reshape"),
                  .buttonTitle = QStringLiteral("Done"),
                  .identifier = QStringLiteral("reshape.sheet"),
                  .buttonIdentifier = QStringLiteral("reshape.done"),
                  .minimum = QSize(480, 420),
                  .ideal = QSize(560, 560),
                  .spacing = 16,
              },
              parent)
        , preview_(std::move(preview)) {}

    QVBoxLayout* rows() const { return column(); }

protected:
    void willDismiss() override {
        if (const auto p = preview_.lock()) {
            p->reset();
        }
    }

private:
    std::weak_ptr<TransformPreviewModel> preview_;
};

} // namespace

DetailReshapeControl::DetailReshapeControl(std::shared_ptr<TransformPreviewModel> preview,
                                           std::string text, ReshapeActionLabel label,
                                           TextActions textActions, QWidget* parent)
    : QWidget(parent)
    , preview_(std::move(preview))
    , text_(std::move(text))
    , textActions_(std::move(textActions)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    menu_ = new ReshapeMenu(
        [this](const TextTransform& transform) { preview_->start(transform, text_); },
        [label](QWidget* host) -> QWidget* {
            auto* shown = new ReshapeActionButton(label, {false}, nullptr, host);
            // Only a drawing: the menu is the control.
            shown->setAttribute(Qt::WA_TransparentForMouseEvents);
            shown->setFocusPolicy(Qt::NoFocus);
            KitAccessibility::setHidden(shown, true);
            return shown;
        },
        this);
    KitAccessibility::setIdentifier(menu_, QStringLiteral("detail.reshape"));
    KitAccessibility::setLabel(menu_, label.title);
    row->addWidget(menu_);
    stateObservation_ =
        preview_->observe(TransformPreviewModel::Property::state, [this] { refresh(); });
    refresh();
}

DetailReshapeControl::~DetailReshapeControl() {
    stateObservation_.cancel();
    // A reshape still running has nothing left to show it.
    preview_->reset();
}

void DetailReshapeControl::setText(std::string text) {
    text_ = std::move(text);
    refresh();
}

void DetailReshapeControl::refresh() {
    menu_->setEnabled(!text::trimmed(text_).empty());
    if (!preview_->isActive()) {
        if (sheet_) {
            // The model is idle already: closing asks it for nothing more.
            DetailSheetDialog* closing = sheet_;
            sheet_ = nullptr;
            previewView_ = nullptr;
            closing->hide();
            closing->deleteLater();
        }
        return;
    }
    if (!sheet_) {
        openSheet();
    }
    previewView_->setState(preview_->state());
}

void DetailReshapeControl::openSheet() {
    const std::weak_ptr<TransformPreviewModel> weak = preview_;
    auto* sheet = new ReshapeSheet(weak, this);
    ReshapePreview::Options options;
    options.scrollsText = true;
    options.onCancel = [weak] {
        if (const auto p = weak.lock()) {
            p->reset();
        }
    };
    options.onRetry = [weak] {
        if (const auto p = weak.lock()) {
            p->retry();
        }
    };
    // Offered only where the window gives a way to the reshape settings.
    if (const std::optional<OpenReshapeSettingsAction> settings =
            OpenReshapeSettingsAction::find(this)) {
        options.onOpenSettings = [weak, settings = *settings] {
            // The reset closes the sheet and rebuilds the button running this: copy first.
            const OpenReshapeSettingsAction open = settings;
            if (const auto p = weak.lock()) {
                p->reset();
            }
            open();
        };
    }
    options.textActions = [this, weak](const std::string& result, QWidget* host) -> QWidget* {
        if (!textActions_) {
            return nullptr;
        }
        const auto p = weak.lock();
        const std::string source = p ? p->source() : text_;
        return textActions_(
            result, source,
            [weak] {
                if (const auto model = weak.lock()) {
                    model->reset();
                }
            },
            host);
    };
    auto* view = new ReshapePreview(preview_->state(), std::move(options), sheet);
    sheet->rows()->addWidget(view);
    sheet->rows()->addStretch(1);
    sheet_ = sheet;
    previewView_ = view;
    sheet->open();
}

} // namespace orlune
