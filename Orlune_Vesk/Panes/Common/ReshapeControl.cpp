#include "Orlune_Vesk/Panes/Common/ReshapeControl.hpp"

#include "Core/Async/Sleep.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneFeatures/Workspace/LaunchFixture.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

namespace orlune {
namespace {

// The transform a prepared demonstration state starts.
TextTransform fixtureTransform(LaunchFixture::Reshape reshape) {
    switch (reshape) {
    case LaunchFixture::Reshape::text:
        return TextTransform::linkedInPost();
    case LaunchFixture::Reshape::image:
        return TextTransform::diagram(DiagramStyle::flowchart);
    case LaunchFixture::Reshape::replace:
        return TextTransform::layout(TextLayout::bullets);
    }
    return TextTransform::linkedInPost();
}

Task<void> startFixture(QPointer<ReshapeControl> control, TextTransform transform) {
    try {
        co_await sleepFor(std::chrono::milliseconds(500));
    } catch (const Cancelled&) {
        // A cancelled wait goes on all the same.
    }
    if (control) {
        control->previewModel()->start(transform, control->text());
    }
}

} // namespace

ReshapeSheet::ReshapeSheet(ReshapePreview* preview, std::function<void()> onExit, QWidget* parent)
    : QDialog(parent)
    , onExit_(std::move(onExit))
    , preview_(preview) {
    setWindowTitle(QStringLiteral("Reshape"));
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("reshape.sheet"));
    setAccessibleName(QStringLiteral("Reshape"));
    setMinimumSize(480, 420);
    resize(560, 560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = new KitLabel(QStringLiteral("Reshape"),
                               OrluneFonts::serif(20, QFont::Medium, TextStyle::body),
                               OrluneColors::textPrimary, this);
    KitAccessibility::setRole(title, QAccessible::Heading);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("reshape.done"));
    done_->setAccessibleName(QStringLiteral("Done"));
    done_->setDefault(true);
    done_->setAutoDefault(true);
    new FocusRing(done_, OrluneRadius::sm);
    connect(done_, &QPushButton::clicked, this, [this] {
        if (onExit_) {
            onExit_();
        }
    });
    header->addWidget(done_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    preview_->setParent(this);
    column->addWidget(preview_);
    column->addStretch(1);
    // Its Done and the preview's platform parts in the appearance of the window it opens over.
    PlatformLook::applyToWidget(this, KitEnvironment::appearance(this));
}

void ReshapeSheet::reject() {
    // Escape: the owner's reset closes the sheet.
    if (onExit_) {
        onExit_();
    }
}

void ReshapeSheet::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onExit_) {
        onExit_();
    }
}

void ReshapeSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

ReshapeControl::ReshapeControl(std::shared_ptr<TransformPreviewModel> preview, std::string text,
                               ReshapeMenu::Label label, TextActions textActions, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(preview))
    , text_(std::move(text))
    , textActions_(std::move(textActions)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    menu_ =
        new ReshapeMenu([this](const TextTransform& transform) { model_->start(transform, text_); },
                        std::move(label), this);
    row->addWidget(menu_);
    // The button never stretches.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    observation_ = model_->observe(TransformPreviewModel::Property::state, [this] { refresh(); });
    refresh();
}

ReshapeControl::~ReshapeControl() {
    observation_ = {};
    if (fixture_) {
        fixture_->cancel();
    }
    delete sheet_.data();
}

void ReshapeControl::setText(std::string text) {
    text_ = std::move(text);
    refresh();
}

void ReshapeControl::reset() {
    model_->reset();
}

void ReshapeControl::refresh() {
    menu_->setEnabled(!text::isBlank(text_));
    if (model_->isActive()) {
        openSheet();
    } else {
        closeSheet();
    }
}

void ReshapeControl::openSheet() {
    if (sheet_) {
        previewView_->setState(model_->state());
        return;
    }
    const std::weak_ptr<TransformPreviewModel> weak = model_;
    const auto resetModel = [weak] {
        if (const auto m = weak.lock()) {
            m->reset();
        }
    };
    ReshapePreview::Options options;
    options.scrollsText = true;
    options.onCancel = resetModel;
    options.onRetry = [weak] {
        if (const auto m = weak.lock()) {
            m->retry();
        }
    };
    if (const std::optional<OpenReshapeSettingsAction> settings =
            OpenReshapeSettingsAction::find(this)) {
        options.onOpenSettings = [resetModel, open = *settings] {
            // The reset closes the sheet (and deletes this closure's button): copy first.
            const OpenReshapeSettingsAction action = open;
            resetModel();
            action();
        };
    }
    options.textActions = [this, weak, resetModel](const std::string& result,
                                                   QWidget* host) -> QWidget* {
        const auto m = weak.lock();
        if (!textActions_ || !m) {
            return nullptr;
        }
        return textActions_(result, m->source(), resetModel, host);
    };
    previewView_ = new ReshapePreview(model_->state(), std::move(options), nullptr);
    // A child of the window, so it takes the window's environment (appearance, executor).
    sheet_ = new ReshapeSheet(previewView_, resetModel, window());
    sheet_->open();
}

void ReshapeControl::closeSheet() {
    if (!sheet_) {
        return;
    }
    ReshapeSheet* sheet = sheet_;
    sheet_ = nullptr;
    previewView_ = nullptr;
    sheet->hide();
    sheet->deleteLater();
}

void ReshapeControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const std::optional<LaunchFixture::Reshape> reshape = LaunchFixture::current().reshape;
    if (!reshape || fixture_) {
        return;
    }
    Executor* executor = KitEnvironment::executor(this);
    fixture_ = spawn(executor ? *executor : Executor::main(),
                     startFixture(this, fixtureTransform(*reshape)));
}

void ReshapeControl::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (fixture_) {
        fixture_->cancel();
        fixture_.reset();
    }
}

} // namespace orlune
