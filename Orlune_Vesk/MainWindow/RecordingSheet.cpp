#include "Orlune_Vesk/MainWindow/RecordingSheet.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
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

namespace orlune {

RecordingSheet::RecordingSheet(std::shared_ptr<QuickDictationController> controller,
                               std::optional<std::string> activeMicName,
                               std::function<void()> onClose, QWidget* parent)
    : QDialog(parent)
    , controller_(std::move(controller))
    , onClose_(std::move(onClose)) {
    setWindowTitle(QStringLiteral("New dictation"));
    setObjectName(QStringLiteral("recording.sheet"));
    setAccessibleName(QStringLiteral("New dictation"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(420, 220);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    status_ = new KitLabel({}, OrluneFonts::serifHeadline(), OrluneColors::textPrimary, this);
    KitAccessibility::setIdentifier(status_, QStringLiteral("recording.status"));
    column->addWidget(status_);
    if (activeMicName) {
        auto* mic = new KitLabel(QString::fromStdString(*activeMicName), OrluneFonts::caption(),
                                 OrluneColors::textSecondary, this);
        KitAccessibility::setIdentifier(mic, QStringLiteral("recording.microphone"));
        column->addWidget(mic);
    }
    notice_ = new KitLabel({}, OrluneFonts::caption(), OrluneColors::textSecondary, this);
    KitAccessibility::setIdentifier(notice_, QStringLiteral("recording.engineNotice"));
    column->addWidget(notice_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel recording"), this);
    cancel_->setObjectName(QStringLiteral("recording.cancel"));
    cancel_->setAccessibleName(QStringLiteral("Cancel recording"));
    cancel_->setAutoDefault(false);
    new FocusRing(cancel_, OrluneRadius::sm);
    connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
    buttons->addWidget(cancel_);
    finish_ = new QPushButton(QStringLiteral("Finish"), this);
    finish_->setObjectName(QStringLiteral("recording.finish"));
    finish_->setAccessibleName(QStringLiteral("Finish"));
    finish_->setDefault(true);
    new FocusRing(finish_, OrluneRadius::sm);
    connect(finish_, &QPushButton::clicked, this, [this] {
        if (controller_->driver().isRunning()) {
            controller_->toggle();
        }
    });
    buttons->addWidget(finish_);
    column->addLayout(buttons);
    // Its buttons in the appearance of the window it opens over.
    PlatformLook::applyToWidget(this, KitEnvironment::appearance(this));

    for (const auto property : {QuickDictationController::Property::session,
                                QuickDictationController::Property::sessionState,
                                QuickDictationController::Property::driverRunning,
                                QuickDictationController::Property::lastResult}) {
        observations_.push_back(controller_->observe(property, [this] { refresh(); }));
    }
    refresh();
}

RecordingSheet::~RecordingSheet() {
    observations_.clear();
}

void RecordingSheet::refresh() {
    status_->setText(QString::fromStdString(controller_->statusTitle()));
    const std::optional<std::string> notice = controller_->engineNotice();
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
    notice_->setVisible(notice.has_value());
    finish_->setEnabled(controller_->driver().isRunning());
}

void RecordingSheet::dismiss() {
    if (dismissed_) {
        return;
    }
    dismissed_ = true;
    // Closing the sheet, by any means, discards the dictation.
    controller_->cancel();
    hide();
    if (onClose_) {
        onClose_();
    }
}

void RecordingSheet::reject() {
    dismiss();
}

void RecordingSheet::closeEvent(QCloseEvent* event) {
    event->accept();
    dismiss();
}

void RecordingSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

} // namespace orlune
