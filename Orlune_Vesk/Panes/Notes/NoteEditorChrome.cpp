#include "Orlune_Vesk/Panes/Notes/NoteEditorChrome.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Transcript/DiffText.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

constexpr double kReviewRadius = 24;
constexpr int kReviewPadding = 22;

} // namespace

NoteShareActions::NoteShareActions(std::string text, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text)) {
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitAccessibility::setIdentifier(this, QStringLiteral("note.shareActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    copy_ = new KitTextButton(
        QStringLiteral("Copy"), OrluneFonts::caption(), OrluneColors::textPrimary,
        [this] { copy(); }, this);
    copy_->setSymbol("doc.on.doc");
    copy_->setMinimumHitTarget(44);
    copy_->setFocusRing(8);
    KitAccessibility::setIdentifier(copy_, QStringLiteral("note.copy"));
    share_ = new KitTextButton(
        QStringLiteral("Share"), OrluneFonts::caption(), OrluneColors::textPrimary,
        [this] { share(); }, this);
    share_->setSymbol("square.and.arrow.up");
    share_->setMinimumHitTarget(44);
    share_->setFocusRing(8);
    KitAccessibility::setIdentifier(share_, QStringLiteral("note.share"));
    row->addWidget(copy_);
    row->addWidget(share_);
    row->addStretch(1);
    setVisible(!text_.empty());
}

void NoteShareActions::setText(std::string text) {
    text_ = std::move(text);
    setVisible(!text_.empty());
}

bool NoteShareActions::copy() {
    return ShareServices::of(this).clipboard->writeText(text_);
}

void NoteShareActions::share() {
    auto* menu = new ShareMenu(ShareContent::ofText(text_), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popUpBelow(share_);
}

NoteDictateButton::NoteDictateButton(std::function<void()> action, QWidget* parent)
    : KitButton(parent) {
    setAction(std::move(action));
    setPressStyle(std::nullopt);
    setFocusRing(1000);
    setAccessibleName(QStringLiteral("Dictate"));
    KitAccessibility::setIdentifier(this, QStringLiteral("note.dictate"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize NoteDictateButton::sizeHint() const {
    const QFont font = OrluneFonts::caption();
    const double width = IconTitle::lineWidth(QStringLiteral("Dictate"), font) + 24;
    const double height = QFontMetricsF(font).height() + 8;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void NoteDictateButton::paintButton(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(capsule, resolve(OrluneColors::textPrimary));
    paintHoverWash(painter, capsule);
    IconTitle::paintCentered(painter, rect.adjusted(12, 4, -12, -4), "mic.fill",
                             QStringLiteral("Dictate"), OrluneFonts::caption(),
                             resolve(OrluneColors::surface), 0.8);
}

NoteRewriteReview::NoteRewriteReview(std::string rawBody, std::string cleaned,
                                     std::function<void()> onUseOriginal, QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitAccessibility::setIdentifier(this, QStringLiteral("note.rewriteReview"));
    KitAccessibility::setLabel(this, QStringLiteral("Polished from your words"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kReviewPadding, kReviewPadding, kReviewPadding, kReviewPadding);
    column->setSpacing(12);
    column->addWidget(new IconTitleLabel("wand.and.stars",
                                         QStringLiteral("Polished from your words"),
                                         OrluneFonts::caption2(), OrluneColors::accent, this));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("note.rewriteDiff"));
    scroll_->setAccessibleName(QStringLiteral("Original and edited note comparison"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setMaximumHeight(kMaximumDiffHeight);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    // A Tab stop, to scroll a long comparison by keys: the ring shows it has the keyboard.
    new FocusRing(scroll_, OrluneRadius::md);
    column->addWidget(scroll_);
    useOriginal_ = new KitTextButton(QStringLiteral("Use original words"),
                                     OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body),
                                     OrluneColors::textPrimary, std::move(onUseOriginal), this);
    useOriginal_->setSymbol("arrow.uturn.backward");
    useOriginal_->setMinimumHitTarget(44);
    useOriginal_->setFocusRing(8);
    KitAccessibility::setIdentifier(useOriginal_, QStringLiteral("note.useOriginal"));
    column->addWidget(useOriginal_, 0, Qt::AlignLeft);
    KitShadow::apply(this, OrluneShadow::card);
    setTexts(std::move(rawBody), std::move(cleaned));
}

void NoteRewriteReview::setTexts(std::string rawBody, std::string cleaned) {
    if (diff_ != nullptr && rawBody == rawBody_ && cleaned == cleaned_) {
        return;
    }
    rawBody_ = std::move(rawBody);
    cleaned_ = std::move(cleaned);
    diff_ = new DiffText(rawBody_, cleaned_);
    // The old diff goes with the replaced widget.
    scroll_->setWidget(diff_);
    // The card shows through.
    diff_->setAutoFillBackground(false);
    fitDiff();
}

void NoteRewriteReview::fitDiff() {
    // As tall as the diff at this width, up to the limit; beyond it the diff scrolls.
    const int width =
        std::max(1, scroll_->width() - scroll_->verticalScrollBar()->sizeHint().width());
    const int wanted = diff_->heightForWidth(width);
    scroll_->setFixedHeight(std::clamp(wanted, 1, kMaximumDiffHeight));
}

void NoteRewriteReview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitDiff();
}

void NoteRewriteReview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kReviewRadius, kReviewRadius);
    painter.fillPath(card, OrluneColors::surface.resolve(KitEnvironment::appearance(this)));
}

} // namespace orlune
