#include "Orlune_Vesk/HUD/RecordingHUDSheet.hpp"

#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <QCloseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

namespace orlune {

RecordingHUDSheet::RecordingHUDSheet(std::shared_ptr<QuickDictationController> controller,
                                     Options options, QWidget* parent)
    : QDialog(parent)
    , controller_(std::move(controller))
    , onClosed_(std::move(options.onClosed)) {
    setObjectName(options.identifier);
    setWindowTitle(options.title);
    setAccessibleName(options.title);
    setWindowModality(Qt::WindowModal);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(22, 22, 22, 22);
    column_->setSpacing(16);
    // The sheet is as large as its card and what stands below it, following both.
    column_->setSizeConstraint(QLayout::SetFixedSize);
    // The card's own close ends the sheet like any other way out.
    options.card.onClose = [this] { close(); };
    card_ = new RecordingHUDView(controller_, std::move(options.card), this);
    column_->addWidget(card_, 0, Qt::AlignHCenter);
}

RecordingHUDSheet::~RecordingHUDSheet() {
    closed();
}

void RecordingHUDSheet::done(int result) {
    // Escape and every programmatic close land here.
    QDialog::done(result);
    closed();
}

void RecordingHUDSheet::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    closed();
}

void RecordingHUDSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

void RecordingHUDSheet::closed() {
    if (std::function<void()> onClosed = std::exchange(onClosed_, nullptr)) {
        onClosed();
    }
}

} // namespace orlune
