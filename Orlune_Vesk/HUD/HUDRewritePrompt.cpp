#include "Orlune_Vesk/HUD/HUDRewritePrompt.hpp"

#include "OrluneFeatures/HUD/HUDRewriteInstruction.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/HUD/HUDIconButton.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace orlune {

HUDRewritePrompt::HUDRewritePrompt(std::function<void(std::string)> onSend,
                                   std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , onSend_(std::move(onSend))
    , onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("hud.rewrite"));
    setFixedSize(kWidth, kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16 + 20 + 8, 0, 16, 0); // the wand is painted in the margin
    row->setSpacing(8);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("How should I rewrite it?"));
    field_->setFont(OrluneFonts::sans(14, QFont::Normal, TextStyle::body));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, HUDLook::text());
    palette.setColor(QPalette::PlaceholderText, HUDLook::text(0.45));
    field_->setPalette(palette);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    new FocusRing(field_, OrluneRadius::sm);
    KitAccessibility::setIdentifier(field_, QStringLiteral("hud.rewrite.prompt"));
    KitAccessibility::setLabel(field_, QStringLiteral("How should I rewrite it?"));
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this] { textEdited(); });
    row->addWidget(field_, 1);

    const QColor accent = OrluneColors::heroAccent.resolve(Appearance::dark);
    send_ = new HUDIconButton(
        {"arrow.up.circle.fill", 20, QFont::Normal, accent, HUDLook::text(0.25), 28, {}},
        QStringLiteral("Rewrite"), [this] { submit(); }, this);
    KitAccessibility::setIdentifier(send_, QStringLiteral("hud.rewrite.send"));
    row->addWidget(send_);
    cancel_ = new HUDIconButton(
        {"xmark", 11, QFont::Bold, HUDLook::text(0.65), {}, 24, {}},
        QStringLiteral("Cancel rewrite"),
        [this] {
            if (onCancel_) {
                onCancel_();
            }
        },
        this);
    cancel_->setObjectName(QStringLiteral("hud.rewrite.cancel"));
    row->addWidget(cancel_);
    textEdited();
}

void HUDRewritePrompt::textEdited() {
    const std::string typed = field_->text().toStdString();
    const std::string kept = HUDRewriteInstruction::limited(typed);
    if (kept != typed) {
        const QSignalBlocker blocker(field_);
        field_->setText(QString::fromStdString(kept));
    }
    send_->setEnabled(HUDRewriteInstruction::isSendable(kept));
    send_->update();
}

void HUDRewritePrompt::submit() {
    const std::string instruction = field_->text().toStdString();
    if (HUDRewriteInstruction::isSendable(instruction) && onSend_) {
        onSend_(instruction);
    }
}

bool HUDRewritePrompt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            submit();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (onCancel_) {
                onCancel_();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HUDRewritePrompt::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && onCancel_) {
        onCancel_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HUDRewritePrompt::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

void HUDRewritePrompt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    HUDLook::paintSurface(p, QRectF(rect()), 22);
    OrluneSymbols::paint(p, QRectF(16, 12, 20, 20), "wand.and.sparkles", 16, QFont::DemiBold,
                         OrluneColors::heroAccent.resolve(Appearance::dark));
}

} // namespace orlune
