#include "Orlune_Vesk/Tray/MenuBarReshapeSection.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"

#include <QVBoxLayout>

namespace orlune {

MenuBarReshapeSection::MenuBarReshapeSection(std::shared_ptr<QuickDictationController> controller,
                                             std::shared_ptr<TransformPreviewModel> preview,
                                             std::string text, QWidget* parent)
    : QWidget(parent)
    , controller_(std::move(controller))
    , preview_(std::move(preview))
    , text_(std::move(text)) {
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitAccessibility::setIdentifier(this, QStringLiteral("tray.panel.reshape"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const std::weak_ptr<TransformPreviewModel> weakPreview = preview_;
    menu_ = new ReshapeMenu(
        [this](const TextTransform& transform) { preview_->start(transform, text_); },
        [](QWidget* host) -> QWidget* {
            return new ReshapeActionButton({QStringLiteral("Reshape"), "wand.and.sparkles"},
                                           {false}, nullptr, host);
        },
        this);
    column->addWidget(menu_, 0, Qt::AlignLeft);

    ReshapePreview::Options options;
    options.scrollsText = false;
    options.onCancel = [weakPreview] {
        if (const auto p = weakPreview.lock()) {
            p->reset();
        }
    };
    options.onRetry = [weakPreview] {
        if (const auto p = weakPreview.lock()) {
            p->retry();
        }
    };
    // Offered only where the window gives a way to the reshape settings.
    if (const std::optional<OpenReshapeSettingsAction> settings =
            OpenReshapeSettingsAction::find(this)) {
        options.onOpenSettings = [weakPreview, settings = *settings] {
            // The reset rebuilds the preview and with it the button running this: nothing of
            // this closure is used after it.
            const OpenReshapeSettingsAction open = settings;
            if (const auto p = weakPreview.lock()) {
                p->reset();
            }
            open();
        };
    }
    options.textActions = [this](const std::string& result, QWidget* host) -> QWidget* {
        auto* actions = new ReshapeTextActions(
            result, {},
            [this, result](QWidget* cells) -> std::vector<QWidget*> {
                auto* paste = new ReshapeActionButton(
                    {QStringLiteral("Paste"), "arrow.down.doc"}, {true},
                    [controller = std::weak_ptr<QuickDictationController>(controller_), result] {
                        if (const auto c = controller.lock()) {
                            c->paste(result);
                        }
                    },
                    cells);
                KitAccessibility::setIdentifier(paste, QStringLiteral("reshape.paste"));
                paste->setToolTip(QString::fromUtf8(kPasteHelp));
                KitAccessibility::setHint(paste, QString::fromUtf8(kPasteHelp));
                paste->setVisible(controller_->canPaste());
                paste_ = paste;
                return {paste};
            },
            host);
        actions_ = actions;
        return actions;
    };
    previewView_ = new ReshapePreview(preview_->state(), std::move(options), this);
    column->addWidget(previewView_);

    back_ = new KitTextButton(
        QStringLiteral("Back to your words"),
        OrluneFonts::sans(13, QFont::DemiBold, TextStyle::body), OrluneColors::info,
        [weakPreview] {
            if (const auto p = weakPreview.lock()) {
                p->reset();
            }
        },
        this);
    back_->setSymbol("arrow.uturn.backward");
    back_->setPressStyle(PressableButtonStyle::silent());
    back_->setFocusRing(OrluneRadius::lg);
    KitAccessibility::setIdentifier(back_, QStringLiteral("reshape.close"));
    column->addWidget(back_, 0, Qt::AlignLeft);

    stateObservation_ =
        preview_->observe(TransformPreviewModel::Property::state, [this] { refresh(); });
    refresh();
}

MenuBarReshapeSection::~MenuBarReshapeSection() {
    stateObservation_.cancel();
    // A reshape still running has nothing left to show it.
    preview_->reset();
}

void MenuBarReshapeSection::setText(std::string text) {
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    preview_->reset();
}

ReshapeActionButton* MenuBarReshapeSection::pasteButton() const {
    ReshapeActionButton* paste = paste_.data();
    return paste != nullptr && !paste->isHidden() ? paste : nullptr;
}

void MenuBarReshapeSection::refreshPaste() {
    if (ReshapeActionButton* paste = paste_.data()) {
        const bool shows = controller_->canPaste();
        if (shows != !paste->isHidden()) {
            paste->setVisible(shows);
            if (actions_) {
                actions_->relayout();
            }
        }
    }
}

void MenuBarReshapeSection::refresh() {
    const bool active = preview_->isActive();
    previewView_->setState(preview_->state());
    menu_->setVisible(!active);
    previewView_->setVisible(active);
    back_->setVisible(active && !preview_->state().isRunning());
    refreshPaste();
}

} // namespace orlune
