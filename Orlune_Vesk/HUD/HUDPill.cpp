#include "Orlune_Vesk/HUD/HUDPill.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "Orlune_Vesk/HUD/HUDCapsuleButton.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"
#include "Orlune_Vesk/HUD/HUDStatusOrb.hpp"
#include "Orlune_Vesk/HUD/HUDWaveform.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace orlune {

namespace {

QLabel* line(const QFont& font, double opacity, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, HUDLook::text(opacity));
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

HUDPill::HUDPill(std::function<void()> onFinish, std::function<Date()> now, QWidget* parent)
    : QWidget(parent)
    , now_(now ? std::move(now) : [] { return Date::now(); }) {
    KitAccessibility::setIdentifier(this, QStringLiteral("hud.pill"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12 + 2, 0, 16 + 2, 0);
    row->setSpacing(12);

    orb_ = new HUDStatusOrb(this);
    row->addWidget(orb_, 0, Qt::AlignVCenter);

    column_ = new QWidget(this);
    auto* texts = new QVBoxLayout(column_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    headline_ = line(OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body), 1, column_);
    headline_->setObjectName(QStringLiteral("hud.pill.headline"));
    second_ = line(OrluneFonts::sans(12, QFont::Normal, TextStyle::body), 0.72, column_);
    second_->setObjectName(QStringLiteral("hud.pill.detail"));
    second_->setWordWrap(true);
    texts->addWidget(headline_);
    texts->addWidget(second_);
    row->addWidget(column_, 0, Qt::AlignVCenter);

    waveform_ = new HUDWaveform(HUDWaveform::Mode::live, {}, this);
    row->addWidget(waveform_, 0, Qt::AlignVCenter);

    trailing_ = new QWidget(this);
    auto* trailing = new QVBoxLayout(trailing_);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(2);
    finish_ =
        new HUDCapsuleButton(QStringLiteral("Finish"), "stop.fill", std::move(onFinish), trailing_);
    KitAccessibility::setIdentifier(finish_, QStringLiteral("hud.finish"));
    KitAccessibility::setLabel(finish_, QString::fromUtf8(HUDPillContent::kFinishLabel));
    hint_ = line(OrluneFonts::caption2(), 0.65, trailing_);
    hint_->setObjectName(QStringLiteral("hud.pill.hint"));
    trailing->addWidget(finish_, 0, Qt::AlignRight);
    trailing->addWidget(hint_, 0, Qt::AlignRight);
    keptActions_ = new QWidget(trailing_);
    auto* kept = new QHBoxLayout(keptActions_);
    kept->setContentsMargins(0, 0, 0, 0);
    kept->setSpacing(8);
    discard_ = new HUDCapsuleButton(
        QStringLiteral("Discard"), "trash",
        [this] {
            if (onDiscard_) {
                onDiscard_();
            }
        },
        keptActions_);
    KitAccessibility::setIdentifier(discard_, QStringLiteral("hud.discard"));
    sendAgain_ = new HUDCapsuleButton(
        QStringLiteral("Send again"), "arrow.clockwise",
        [this] {
            if (onSendAgain_) {
                onSendAgain_();
            }
        },
        keptActions_);
    KitAccessibility::setIdentifier(sendAgain_, QStringLiteral("hud.sendAgain"));
    kept->addWidget(discard_);
    kept->addWidget(sendAgain_);
    trailing->addWidget(keptActions_, 0, Qt::AlignRight);
    row->addWidget(trailing_, 0, Qt::AlignVCenter);

    // Drawn by nothing: the pill shows the same words.
    announcement_ = new QWidget(this);
    announcement_->setObjectName(QStringLiteral("hud.announcement"));
    KitAccessibility::setRole(announcement_, QAccessible::Notification);
    announcement_->setAttribute(Qt::WA_TransparentForMouseEvents);
    announcement_->setGeometry(0, 0, 1, 1);
    announcement_->hide();
    apply();
}

void HUDPill::setKeptUploadActions(std::function<void()> sendAgain, std::function<void()> discard) {
    onSendAgain_ = std::move(sendAgain);
    onDiscard_ = std::move(discard);
}

void HUDPill::setContent(const HotKeyHUDContent& content, const std::optional<Date>& startedAt) {
    content_ = content;
    startedAt_ = startedAt;
    apply();
}

void HUDPill::refresh() {
    apply();
}

void HUDPill::apply() {
    pill_ = HUDPillContent::make(content_, startedAt_, now_());
    orb_->setOrb(pill_.orb);
    headline_->setText(QString::fromStdString(pill_.headline));
    const QString second = QString::fromStdString(pill_.secondLine);
    // A delivered result and a failure have no finish button beside them: more room.
    const int maxColumn = pill_.phase == 3 || pill_.phase == 4 || pill_.wrapsSecondLine ? 400 : 230;
    column_->setMinimumWidth(150);
    column_->setMaximumWidth(maxColumn);
    // A message shown whole wraps as far as it needs. Otherwise up to two lines, so that a
    // notice (a take that ran on another engine) reads whole; only what would need a third is
    // cut, and the tooltip holds all of it.
    const QFontMetrics metrics = second_->fontMetrics();
    const auto wrappedHeight = [&](const QString& text) {
        return metrics.boundingRect(QRect(0, 0, maxColumn - 2, 100000), Qt::TextWordWrap, text)
            .height();
    };
    QString shown = second;
    for (int cut = second.size();
         !pill_.wrapsSecondLine && wrappedHeight(shown) > 2 * metrics.lineSpacing() && cut > 0;
         cut -= 4) {
        shown = second.left(cut).trimmed() + QChar(0x2026);
    }
    second_->setText(shown);
    second_->setToolTip(second);
    const int headlineWidth = headline_->fontMetrics().horizontalAdvance(headline_->text());
    const int secondWidth = metrics.horizontalAdvance(shown);
    column_->setFixedWidth(std::clamp(std::max(headlineWidth, secondWidth) + 2, 150, maxColumn));
    // A message shown whole makes the pill as tall as it needs.
    const int textHeight =
        pill_.wrapsSecondLine ? column_->layout()->heightForWidth(column_->width()) + 2 * 12 : 0;
    setFixedHeight(std::max(kHeight, textHeight));
    KitAccessibility::setLabel(this, QString::fromStdString(pill_.headline));

    waveform_->setVisible(pill_.waveform != HUDPillContent::Waveform::none);
    waveform_->setMode(pill_.waveform == HUDPillContent::Waveform::processing
                           ? HUDWaveform::Mode::processing
                           : HUDWaveform::Mode::live);
    waveform_->setOpacity(pill_.waveformOpacity);

    trailing_->setVisible(pill_.trailing != HUDPillContent::Trailing::none);
    finish_->setVisible(pill_.trailing == HUDPillContent::Trailing::finishButton);
    keptActions_->setVisible(pill_.trailing == HUDPillContent::Trailing::keptUpload);
    sendAgain_->setEnabled(!pill_.keptUploadBusy);
    discard_->setEnabled(!pill_.keptUploadBusy);
    finish_->setToolTip(QString::fromStdString(pill_.finishToolTip));
    hint_->setText(QString::fromStdString(pill_.hintLine));
    announce();
    refreshTick();
    adjustSize();
    update();
}

void HUDPill::setActionsKeyHint(const QString& hint) {
    actionsKeyHint_ = hint;
    announce();
}

void HUDPill::announce() {
    const bool outcome = pill_.phase == 3 || pill_.phase == 4;
    QString words = QString::fromStdString(pill_.headline);
    if (outcome && !pill_.secondLine.empty()) {
        words += QStringLiteral(". ") + QString::fromStdString(pill_.secondLine);
    }
    if (pill_.phase == 3 && !actionsKeyHint_.isEmpty()) {
        words += QStringLiteral(". ") + actionsKeyHint_;
    }
    if (!outcome) {
        announced_.clear();
        announcement_->hide();
        return;
    }
    if (words == announced_) {
        return;
    }
    announced_ = words;
    // Shown anew for every outcome: a screen reader speaks a notification as it appears.
    announcement_->hide();
    KitAccessibility::setLabel(announcement_, words);
    announcement_->show();
}

void HUDPill::refreshTick() {
    if (pill_.ticks && isVisible()) {
        if (!tick_.isActive()) {
            tick_.start(1000, this);
        }
    } else {
        tick_.stop();
    }
}

void HUDPill::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshTick();
}

void HUDPill::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tick_.stop();
}

void HUDPill::timerEvent(QTimerEvent* event) {
    if (event->timerId() == tick_.timerId()) {
        apply();
        return;
    }
    QWidget::timerEvent(event);
}

void HUDPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    HUDLook::paintSurface(p, QRectF(rect()));
}

} // namespace orlune
