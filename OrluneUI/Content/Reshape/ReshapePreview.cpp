#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeImageResult.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitCard.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

namespace orlune {
namespace {

constexpr double kSpinnerRadius = 9;

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The finished text: serif, selectable, shown verbatim, wrapping to its full height.
class ResultText final : public QLabel {
public:
    ResultText(const QString& text, QWidget* parent)
        : QLabel(parent) {
        setObjectName(QStringLiteral("reshape.result"));
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::TabFocus);
        // Tab stops here to select the text: the ring shows where the keyboard is.
        new FocusRing(this, OrluneRadius::lg);
        setFont(OrluneFonts::serif(17, QFont::Normal, TextStyle::body));
        setContentsMargins(16, 16, 16, 16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        applyLook();
    }

    void applyLook() {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText,
                         OrluneColors::textPrimary.resolve(KitEnvironment::appearance(this)));
        setPalette(palette);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == KitEnvironment::changedEventType() ||
            event->type() == QEvent::ParentChange) {
            applyLook();
        }
        return QLabel::event(event);
    }
};

// The scroll view of a long finished text: the platform's scroll bar in the kit's colours,
// kept inside the card's rounded corners.
class ResultScroll final : public QScrollArea {
public:
    explicit ResultScroll(QWidget* parent)
        : QScrollArea(parent) {
        setObjectName(QStringLiteral("reshape.resultScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Shown only when the text is longer than the card: two lines need no scroll bar.
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The text inside is the Tab stop (Tab scrolls to it); the area is none of its own.
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        applyLook();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == KitEnvironment::changedEventType() ||
            event->type() == QEvent::ParentChange) {
            applyLook();
        }
        return QScrollArea::event(event);
    }

private:
    void applyLook() { PlatformLook::applyToWidget(this, KitEnvironment::appearance(this)); }
};

} // namespace

ReshapeProgressSpinner::ReshapeProgressSpinner(QWidget* parent)
    : QWidget(parent)
    , frames_(new DisplayFrameClock(this, [this] { update(); })) {
    KitAccessibility::setHidden(this, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool ReshapeProgressSpinner::isFrameClockRunning() const {
    return frames_->isRunning();
}

QSize ReshapeProgressSpinner::sizeHint() const {
    const int side = static_cast<int>(std::ceil(2 * kSpinnerRadius + 4));
    return QSize(side, side);
}

void ReshapeProgressSpinner::refreshClock() {
    frames_->setRunning(isVisible() && !KitEnvironment::reduceMotion(this));
}

void ReshapeProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double turns = 0;
    if (!KitEnvironment::reduceMotion(this)) {
        const double seconds =
            std::chrono::duration<double>(KitEnvironment::now(this).time_since_epoch()).count();
        turns = seconds - std::floor(seconds);
    }
    KitPainting::drawSpinner(p, QRectF(rect()).center(), kSpinnerRadius,
                             OrluneColors::textSecondary.resolve(KitEnvironment::appearance(this)),
                             turns);
}

void ReshapeProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshClock();
}

void ReshapeProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshClock();
}

bool ReshapeProgressSpinner::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        refreshClock();
        update();
        return true;
    }
    return QWidget::event(event);
}

ReshapePreview::ReshapePreview(TransformPreviewState state, Options options, QWidget* parent)
    : QWidget(parent)
    , state_(std::move(state))
    , options_(std::move(options))
    , stack_(new QVBoxLayout(this))
    , frames_(new DisplayFrameClock(this, [this] { onFrame(); })) {
    KitAccessibility::setIdentifier(this, QStringLiteral("reshape.preview"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(static_cast<int>(OrluneSpacing::md));
    rebuild(false);
}

ReshapePreview::~ReshapePreview() = default;

QString ReshapePreview::setupMessage(const TransformAvailability& availability) {
    if (availability.isReady()) {
        return QStringLiteral("Ready to reshape.");
    }
    return QString::fromStdString(availability.message());
}

void ReshapePreview::setState(TransformPreviewState state) {
    if (state == state_) {
        return;
    }
    state_ = std::move(state);
    rebuild(true);
}

void ReshapePreview::rebuild(bool animate) {
    // The body owns its fade; both go together.
    fade_ = nullptr;
    delete heading_;
    delete body_;
    heading_ = nullptr;
    body_ = nullptr;
    while (QLayoutItem* item = stack_->takeAt(0)) {
        delete item;
    }
    const std::optional<TextTransform> transform = state_.transform();
    if (transform) {
        heading_ = new IconTitleLabel(std::string(transform->symbolName()), qs(transform->title()),
                                      OrluneFonts::sans(16, QFont::DemiBold, TextStyle::headline),
                                      OrluneColors::textPrimary, this);
        KitAccessibility::setRole(heading_, QAccessible::Heading);
        KitAccessibility::setIdentifier(heading_, QStringLiteral("reshape.heading"));
        stack_->addWidget(heading_);
        body_ = makeBody();
        // A picture and a scrolling text take the room offered; anything else stays at the top
        // at its own height.
        const bool fills =
            state_.kind() == TransformPreviewState::Kind::finished &&
            (options_.scrollsText ||
             !std::get<TransformPreviewState::Finished>(state_.value()).result.isText());
        stack_->addWidget(body_, fills ? 1 : 0);
        if (!fills) {
            stack_->addStretch(1);
        }
    }
    const auto now = KitEnvironment::now(this);
    const bool moves = animate && transform && !KitEnvironment::reduceMotion(this);
    opacity_.set(moves ? 0 : 1);
    if (moves) {
        opacity_.animateTo(1, OrluneMotion::standard(), now);
        fade_ = new QGraphicsOpacityEffect(this);
        fade_->setOpacity(0);
        body_->setGraphicsEffect(fade_);
    }
    frames_->setRunning(isVisible() && opacity_.isAnimating(now));
    updateGeometry();
}

QWidget* ReshapePreview::makeBody() {
    switch (state_.kind()) {
    case TransformPreviewState::Kind::running:
        return makeRunning();
    case TransformPreviewState::Kind::finished: {
        const auto& finished = std::get<TransformPreviewState::Finished>(state_.value());
        if (const std::string* text = finished.result.textValue()) {
            return makeTextResult(*text);
        }
        return new ReshapeImageResult(*finished.result.imageValue(), qs(finished.transform.title()),
                                      this);
    }
    case TransformPreviewState::Kind::failed: {
        const auto& failed = std::get<TransformPreviewState::Failed>(state_.value());
        auto* retry = new ReshapeActionButton({QStringLiteral("Try again"), "arrow.clockwise"}, {},
                                              options_.onRetry, nullptr);
        KitAccessibility::setIdentifier(retry, QStringLiteral("reshape.retry"));
        return makeNotice("exclamationmark.triangle.fill", OrluneColors::danger,
                          QStringLiteral("Couldn't reshape this"),
                          QString::fromStdString(failed.message), retry);
    }
    case TransformPreviewState::Kind::needsSetup: {
        const auto& setup = std::get<TransformPreviewState::NeedsSetup>(state_.value());
        ReshapeActionButton* open = nullptr;
        if (options_.onOpenSettings) {
            open = new ReshapeActionButton({QStringLiteral("Open Settings"), "gearshape"}, {},
                                           options_.onOpenSettings, nullptr);
            KitAccessibility::setIdentifier(open, QStringLiteral("reshape.openSettings"));
        }
        return makeNotice("gearshape", OrluneColors::info, QStringLiteral("Needs setup"),
                          setupMessage(setup.availability), open);
    }
    case TransformPreviewState::Kind::idle:
        break;
    }
    return new QWidget(this);
}

QWidget* ReshapePreview::makeRunning() {
    auto* body = new QWidget(this);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(OrluneSpacing::md));
    auto* progress = new QWidget(body);
    KitAccessibility::setIdentifier(progress, QStringLiteral("reshape.progress"));
    KitAccessibility::setRole(progress, QAccessible::ProgressBar);
    KitAccessibility::setLabel(progress, QStringLiteral("Reshaping…"));
    KitAccessibility::setCombined(progress, true);
    progress->setMinimumHeight(64);
    auto* row = new QHBoxLayout(progress);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(OrluneSpacing::sm));
    row->addStretch(1);
    row->addWidget(new ReshapeProgressSpinner(progress));
    auto* text = new KitLabel(QStringLiteral("Reshaping…"),
                              OrluneFonts::sans(15, QFont::Normal, TextStyle::subheadline),
                              OrluneColors::textSecondary, progress);
    text->setLines(KitLabel::Lines::oneLineElideEnd);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(text);
    row->addStretch(1);
    stack->addWidget(progress);
    auto* cancel =
        new ReshapeActionButton({QStringLiteral("Cancel"), "xmark"}, {}, options_.onCancel, body);
    KitAccessibility::setIdentifier(cancel, QStringLiteral("reshape.cancel"));
    stack->addWidget(cancel);
    return body;
}

QWidget* ReshapePreview::makeTextResult(const std::string& text) {
    auto* body = new QWidget(this);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(OrluneSpacing::md));
    auto* card =
        new KitCard({OrluneColors::surface, 1, std::nullopt, 1, 1, OrluneRadius::lg}, body);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* result = new ResultText(QString::fromStdString(text), nullptr);
    if (options_.scrollsText) {
        auto* scroll = new ResultScroll(card);
        // The bar stays clear of the rounded corners; the text keeps its 16 points from the
        // card's edges.
        inside->setContentsMargins(0, 6, 4, 6);
        result->setContentsMargins(16, 10, 12, 10);
        scroll->setWidget(result);
        result->setAutoFillBackground(false);
        inside->addWidget(scroll);
    } else {
        result->setParent(card);
        inside->addWidget(result);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    stack->addWidget(card, options_.scrollsText ? 1 : 0);
    if (options_.textActions) {
        if (QWidget* actions = options_.textActions(text, body)) {
            stack->addWidget(actions);
        }
    }
    return body;
}

QWidget* ReshapePreview::makeNotice(const std::string& symbol, const KitColor& tint,
                                    const QString& title, const QString& message,
                                    ReshapeActionButton* action) {
    auto* panel = new KitCard({tint, 0.1, std::nullopt, 1, 1, OrluneRadius::lg}, this);
    KitAccessibility::setIdentifier(panel, QStringLiteral("reshape.notice"));
    KitAccessibility::setRole(panel, QAccessible::Grouping);
    KitAccessibility::setLabel(panel, title);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(static_cast<int>(OrluneSpacing::sm));
    stack->addWidget(new IconTitleLabel(
        symbol, title, OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body), tint, panel));
    auto* reason =
        new KitLabel(message, OrluneFonts::sans(15, QFont::Normal, TextStyle::subheadline),
                     OrluneColors::textPrimary, panel);
    KitAccessibility::setIdentifier(reason, QStringLiteral("reshape.reason"));
    stack->addWidget(reason);
    if (action != nullptr) {
        action->setParent(panel);
        stack->addWidget(action);
    }
    return panel;
}

void ReshapePreview::onFrame() {
    const auto now = KitEnvironment::now(this);
    if (fade_ != nullptr) {
        fade_->setOpacity(opacity_.valueAt(now));
    }
    if (!opacity_.isAnimating(now)) {
        frames_->setRunning(false);
        if (fade_ != nullptr && body_ != nullptr) {
            // Done: the body draws directly again.
            body_->setGraphicsEffect(nullptr);
            fade_ = nullptr;
        }
    }
}

double ReshapePreview::bodyOpacity() const {
    return opacity_.valueAt(KitEnvironment::now(this));
}

bool ReshapePreview::isFrameClockRunning() const {
    return frames_->isRunning();
}

void ReshapePreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A fade whose time ran out while hidden ends now.
    onFrame();
    frames_->setRunning(opacity_.isAnimating(KitEnvironment::now(this)));
}

void ReshapePreview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->setRunning(false);
}

bool ReshapePreview::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType() && KitEnvironment::reduceMotion(this)) {
        // Reduce motion: the body shows at once.
        opacity_.set(1);
        onFrame();
    }
    return QWidget::event(event);
}

} // namespace orlune
