#include "OrluneUI/Content/Recording/RecordingResultActions.hpp"

#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace orlune {
namespace {

QFont labelFont() {
    return OrluneFonts::sans(15, QFont::Bold, TextStyle::headline);
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

RecordingResultButton::RecordingResultButton(RecordingResultAction action,
                                             std::function<void()> onPress, QWidget* parent)
    : KitButton(parent)
    , action_(action) {
    setAction(std::move(onPress));
    setPressStyle(PressableButtonStyle::silent());
    setFocusRing(OrluneRadius::lg);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLabel(std::nullopt, std::nullopt);
}

void RecordingResultButton::setLabel(std::optional<QString> title,
                                     std::optional<std::string> symbol) {
    title_ = title.value_or(qs(orlune::title(action_)));
    symbol_ = symbol.value_or(std::string(systemImage(action_)));
    KitAccessibility::setLabel(this, title_);
    updateGeometry();
    update();
}

QSize RecordingResultButton::sizeHint() const {
    const double width = IconTitle::lineWidth(title_, labelFont()) + 2 * OrluneSpacing::md;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(OrluneSize::buttonHeight));
}

void RecordingResultButton::paintButton(QPainter& p, const QRectF& rect) {
    const QPainterPath shape = KitShapes::roundedRect(rect, OrluneRadius::lg);
    p.fillPath(shape, resolve(OrluneColors::heroText, 0.1));
    p.setPen(QPen(resolve(OrluneColors::heroText, 0.14), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(KitShapes::roundedRect(KitShapes::strokeInside(rect, 1), OrluneRadius::lg));
    const QRectF content = rect.adjusted(OrluneSpacing::md, 0, -OrluneSpacing::md, 0);
    IconTitle::paintCentered(p, content, symbol_, title_, labelFont(),
                             resolve(OrluneColors::heroText), 1.0);
}

RecordingResultActions::RecordingResultActions(std::string text,
                                               std::function<void()> onDictateAgain,
                                               std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , confirmation_(this, [this](bool) { refreshCopy(); }) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(OrluneSpacing::sm));
    auto* row = new QHBoxLayout;
    row->setSpacing(static_cast<int>(OrluneSpacing::sm));
    copy_ = new RecordingResultButton(
        RecordingResultAction::copy, [this] { copyText(); }, this);
    KitAccessibility::setIdentifier(copy_, QStringLiteral("recording.result.copy"));
    again_ = new RecordingResultButton(RecordingResultAction::dictateAgain,
                                       std::move(onDictateAgain), this);
    KitAccessibility::setIdentifier(again_, QStringLiteral("recording.result.dictateAgain"));
    row->addWidget(copy_, 1);
    row->addWidget(again_, 1);
    stack->addLayout(row);
    done_ = new OrluneButton(qs(title(RecordingResultAction::done)),
                             std::string(systemImage(RecordingResultAction::done)),
                             OrluneButtonKind::confirm, false, true, std::move(onDone), this);
    KitAccessibility::setIdentifier(done_, QStringLiteral("recording.result.done"));
    stack->addWidget(done_);
    refreshCopy();
}

RecordingResultActions::~RecordingResultActions() = default;

void RecordingResultActions::setText(std::string text) {
    text_ = std::move(text);
    refreshCopy();
}

bool RecordingResultActions::copyText() {
    if (text_.empty()) {
        return false;
    }
    const bool copied = ShareServices::of(this).clipboard->writeText(text_);
    // A write that did not take must not read "Copied".
    if (copied) {
        confirmation_.show();
    }
    return copied;
}

void RecordingResultActions::refreshCopy() {
    const bool showing = confirmation_.isShowing();
    copy_->setLabel(showing ? std::optional(QStringLiteral("Copied")) : std::nullopt,
                    showing ? std::optional<std::string>("checkmark.circle.fill") : std::nullopt);
    copy_->setEnabled(!text_.empty());
    KitAccessibility::setValue(copy_,
                               text_.empty() ? QStringLiteral("No text available") : QString());
}

} // namespace orlune
