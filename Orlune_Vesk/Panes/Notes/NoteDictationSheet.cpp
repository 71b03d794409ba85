#include "Orlune_Vesk/Panes/Notes/NoteDictationSheet.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orlune {

NoteDictationSheet::NoteDictationSheet(std::shared_ptr<QuickDictationController> controller,
                                       std::function<void()> onClosed, QWidget* parent)
    : QDialog(parent)
    , controller_(std::move(controller))
    , onClosed_(std::move(onClosed)) {
    setObjectName(QStringLiteral("note.dictationSheet"));
    setAccessibleName(QStringLiteral("Dictate into note"));
    setWindowTitle(QStringLiteral("Dictate into note"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    status_ = new KitLabel({}, OrluneFonts::serifHeadline(), OrluneColors::textPrimary, this);
    KitAccessibility::setIdentifier(status_, QStringLiteral("note.dictation.status"));
    detail_ = new KitLabel({}, OrluneFonts::subheadline(), OrluneColors::textSecondary, this);
    KitAccessibility::setIdentifier(detail_, QStringLiteral("note.dictation.detail"));
    transcript_ = new KitLabel({}, OrluneFonts::body(), OrluneColors::textPrimary, this);
    KitAccessibility::setIdentifier(transcript_, QStringLiteral("note.dictation.text"));
    notice_ = new KitLabel({}, OrluneFonts::caption(), OrluneColors::warning, this);
    KitAccessibility::setIdentifier(notice_, QStringLiteral("note.dictation.engineNotice"));
    column->addWidget(status_);
    column->addWidget(detail_);
    column->addWidget(transcript_);
    column->addWidget(notice_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new KitTextButton(
        QStringLiteral("Cancel recording"), OrluneFonts::caption(), OrluneColors::textSecondary,
        [this] {
            controller_->cancel();
            close();
        },
        this);
    cancel_->setMinimumHitTarget(44);
    cancel_->setFocusRing(8);
    KitAccessibility::setIdentifier(cancel_, QStringLiteral("note.dictation.cancel"));
    finish_ = new OrluneButton(
        QStringLiteral("Finish & Add"), "checkmark", OrluneButtonKind::primary, false, false,
        [this] { controller_->toggle(); }, this);
    KitAccessibility::setIdentifier(finish_, QStringLiteral("note.dictation.finish"));
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(finish_);
    column->addLayout(buttons);

    for (const auto property : {QuickDictationController::Property::session,
                                QuickDictationController::Property::sessionState,
                                QuickDictationController::Property::driverRunning,
                                QuickDictationController::Property::lastResult}) {
        observations_.push_back(controller_->observe(property, [this] { refresh(); }));
    }
    refresh();
}

NoteDictationSheet::~NoteDictationSheet() {
    observations_.clear();
    closed();
}

void NoteDictationSheet::refresh() {
    status_->setText(QString::fromStdString(controller_->statusTitle()));
    detail_->setText(QString::fromStdString(controller_->statusDetail()));
    if (const std::optional<RecordingFailurePresentation> failure =
            controller_->failurePresentation()) {
        transcript_->setText(QString::fromStdString(failure->message));
    } else {
        transcript_->setText(QString::fromStdString(controller_->displayText()));
    }
    const std::optional<std::string> notice = controller_->engineNotice();
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
    notice_->setVisible(notice.has_value());
    // Finishing is offered while the take listens; a take that is transcribing finishes itself.
    finish_->setEnabled(controller_->driver().isRunning() && !controller_->failurePresentation());
}

void NoteDictationSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

void NoteDictationSheet::done(int result) {
    // Escape and every programmatic close land here.
    QDialog::done(result);
    closed();
}

void NoteDictationSheet::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    closed();
}

void NoteDictationSheet::closed() {
    if (std::function<void()> onClosed = std::exchange(onClosed_, nullptr)) {
        onClosed();
    }
}

} // namespace orlune
