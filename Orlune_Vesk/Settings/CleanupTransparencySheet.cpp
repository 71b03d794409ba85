#include "Orlune_Vesk/Settings/CleanupTransparencySheet.hpp"

#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Content/Cleanup/CleanupTransparencyContent.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orlune {

CleanupTransparencySheet::Source
CleanupTransparencySheet::of(const std::shared_ptr<DesktopAppModel>& model) {
    Source source;
    std::weak_ptr<DesktopAppModel> weak = model;
    source.read = [weak]() -> Values {
        const std::shared_ptr<DesktopAppModel> m = weak.lock();
        if (!m) {
            return {};
        }
        const std::shared_ptr<StyleViewModel> style = m->style();
        return {m->cleanupEngineLabel(), style ? style->active().name() : std::string(),
                m->settings().polishingStatus(), m->cleanupPipelineSummary(),
                m->cleanupPromptPreview()};
    };
    if (const std::shared_ptr<StyleViewModel> style = model->style()) {
        source.changes.push_back([style](std::function<void()> observer) {
            return style->observe(StyleViewModel::Property::active, std::move(observer));
        });
    }
    const SettingsViewModel& settings = model->settings();
    for (int p = 0; p <= static_cast<int>(SettingsViewModel::Property::captureAlerts); ++p) {
        source.changes.push_back([&settings, p](std::function<void()> observer) {
            return settings.observe(static_cast<SettingsViewModel::Property>(p),
                                    std::move(observer));
        });
    }
    if (auto cleanup = settings.onlineCleanup()) {
        source.changes.push_back([cleanup](std::function<void()> observer) {
            return cleanup->observeChanges(std::move(observer));
        });
    }
    return source;
}

CleanupTransparencySheet::CleanupTransparencySheet(Source source, QWidget* parent)
    : QDialog(parent)
    , source_(std::move(source)) {
    setObjectName(QStringLiteral("cleanup.sheet"));
    setWindowTitle(QStringLiteral("How cleanup works"));
    setMinimumSize(480, 480);
    resize(560, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = new KitLabel(QStringLiteral("How cleanup works"),
                               OrluneFonts::serif(20, QFont::Medium, TextStyle::body),
                               OrluneColors::textPrimary, this);
    title->setObjectName(QStringLiteral("cleanup.sheet.title"));
    header->addWidget(title, 1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("cleanup.sheet.done"));
    done_->setDefault(true);
    done_->setAutoDefault(true);
    new FocusRing(done_, OrluneRadius::sm);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done_);
    column->addLayout(header);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("cleanup.sheet.scroll"));
    scroll_->setAccessibleName(QStringLiteral("How cleanup works"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Only when the stages and prompt are longer than the sheet.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    for (const auto& change : source_.changes) {
        observations_.push_back(change([this] {
            if (redrawQueued_) {
                return;
            }
            redrawQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    redrawQueued_ = false;
                    redraw();
                },
                Qt::QueuedConnection);
        }));
    }
    redraw();
    PlatformLook::applyToWidget(this, KitEnvironment::appearance(this));
    done_->setFocus(Qt::OtherFocusReason);
}

CleanupTransparencySheet::~CleanupTransparencySheet() {
    observations_.clear();
}

void CleanupTransparencySheet::redraw() {
    Values values = source_.read ? source_.read() : Values{};
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    content_ = new CleanupTransparencyContent(
        std::move(values.engineName), std::move(values.styleName), std::move(values.aiPolishStatus),
        std::move(values.stages), std::move(values.promptText), holder);
    column->addWidget(content_);
    column->addStretch(1);
    const int scrolled =
        scroll_->verticalScrollBar() != nullptr ? scroll_->verticalScrollBar()->value() : 0;
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(holder);
    holder->setAutoFillBackground(false);
    if (old != nullptr) {
        old->deleteLater();
    }
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void CleanupTransparencySheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

} // namespace orlune
