#include "Orlune_Vesk/HUD/RecordingHUDView.hpp"

#include "OrluneFeatures/HUD/RecordingOverlayContent.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneUI/Content/Recording/WaveformView.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneWaveformMetrics.hpp"
#include "Orlune_Vesk/HUD/HUDCapsuleButton.hpp"
#include "Orlune_Vesk/HUD/HUDIconButton.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace orlune {

namespace {

QColor hero(const KitColor& color) {
    return color.resolve(Appearance::dark);
}

void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The small progress indicator in the finish button's place: a spinner that turns only while
// shown and motion is allowed.
class ProgressSpinner final : public QWidget {
public:
    explicit ProgressSpinner(QWidget* parent)
        : QWidget(parent)
        , frames_(new DisplayFrameClock(this, [this] { update(); })) {
        setObjectName(QStringLiteral("recording.progress"));
        KitAccessibility::setRole(this, QAccessible::ProgressBar);
        setMinimumSize(98, 34);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        frames_->setRunning(!KitEnvironment::reduceMotion(this));
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        frames_->setRunning(false);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double turns = KitEnvironment::reduceMotion(this) ? 0 : KitPainting::spinnerTurns();
        KitPainting::drawSpinner(p, QRectF(rect()).center(), 8, hero(OrluneColors::confirmFill),
                                 turns);
    }

private:
    DisplayFrameClock* frames_;
};

} // namespace

RecordingHUDView::RecordingHUDView(std::shared_ptr<QuickDictationController> controller,
                                   Options options, QWidget* parent)
    : QWidget(parent)
    , controller_(std::move(controller))
    , options_(std::move(options)) {
    setObjectName(QStringLiteral("recording.card"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitAccessibility::setLabel(this, QStringLiteral("Recording"));
    setMaximumWidth(RecordingOverlayContent::kMaximumWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22 + 10 + 16, 16, 22, 16); // the dot is painted in the margin
    row->setSpacing(16);
    waveform_ = new WaveformView(WaveformView::Source::levels({}), OrluneWaveformMetrics::hud,
                                 WaveformView::defaultColors(), this);
    waveform_->setFixedSize(static_cast<int>(OrluneWaveformMetrics::hud.canvasWidth),
                            static_cast<int>(OrluneWaveformMetrics::hud.canvasHeight));
    row->addWidget(waveform_);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("recording.status"));
    status_->setFont(OrluneFonts::sans(14, QFont::Normal, TextStyle::body));
    status_->setTextFormat(Qt::PlainText);
    // A long result is cut to the card's width, never widening it.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    second_ = new QLabel(this);
    second_->setObjectName(QStringLiteral("recording.detail"));
    second_->setTextFormat(Qt::PlainText);
    texts->addWidget(status_);
    texts->addWidget(second_);
    row->addLayout(texts, 1);

    buttons_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    cancel_ = new HUDIconButton(
        {"xmark", 16, QFont::Bold, HUDLook::text(), {}, 34, HUDLook::hairline()},
        QStringLiteral("Cancel recording"),
        [this] {
            controller_->cancel();
            if (options_.onClose) {
                options_.onClose();
            }
        },
        buttons_);
    cancel_->setObjectName(QStringLiteral("recording.cancel"));
    buttons->addWidget(cancel_);
    progress_ = new ProgressSpinner(buttons_);
    buttons->addWidget(progress_);
    discard_ = new HUDCapsuleButton(
        QStringLiteral("Discard"), "trash", [this] { controller_->discardKeptUpload(); }, buttons_);
    discard_->setObjectName(QStringLiteral("recording.discard"));
    discard_->setMinimumSize(98, 34);
    buttons->addWidget(discard_);
    sendAgain_ = new HUDCapsuleButton(
        QStringLiteral("Send again"), "arrow.clockwise",
        [this] { controller_->sendKeptUploadAgain(); }, buttons_);
    sendAgain_->setObjectName(QStringLiteral("recording.sendAgain"));
    sendAgain_->setMinimumSize(98, 34);
    buttons->addWidget(sendAgain_);
    row->addWidget(buttons_);

    using P = QuickDictationController::Property;
    for (const P property :
         {P::session, P::sessionState, P::driverRunning, P::lastResult, P::keptUpload}) {
        observations_.push_back(controller_->observe(property, [this] { refresh(); }));
    }
    refresh();
}

RecordingHUDView::~RecordingHUDView() {
    for (Subscription& s : observations_) {
        s.cancel();
    }
}

void RecordingHUDView::finishPressed() {
    const auto& session = controller_->session();
    const bool takeRuns = session && (session->state().phase.is(RecordingPhase::Kind::listening) ||
                                      session->state().phase.is(RecordingPhase::Kind::paused));
    if (takeRuns) {
        controller_->driver().finish();
        return;
    }
    if (options_.onClose) {
        options_.onClose();
    }
}

void RecordingHUDView::refresh() {
    const RecordingOverlayContent card =
        RecordingOverlayContent::make(RecordingOverlayContent::Inputs::from(
            *controller_, options_.activeMicName ? options_.activeMicName() : std::nullopt,
            options_.engineNotice ? options_.engineNotice() : std::nullopt,
            options_.finishActionTitle));
    recording_ = card.dotRecording;
    dotOpacity_ = card.dotOpacity;
    const WaveformView::Source source =
        card.liveWaveform ? WaveformView::Source::live() : WaveformView::Source::levels({});
    if (!(waveform_->source() == source)) {
        waveform_->setSource(source);
    }
    setMinimumWidth(card.minimumWidth);
    if (idealWidth_ != card.idealWidth) {
        idealWidth_ = card.idealWidth;
        updateGeometry();
    }
    statusText_ = QString::fromStdString(card.statusLine);
    statusWraps_ = card.statusMaxLines > 1;
    status_->setWordWrap(statusWraps_);
    placeStatus();
    setColor(status_, card.statusIsFailure ? OrluneColors::danger.resolve(Appearance::dark)
                                           : HUDLook::text());
    using L = RecordingOverlayContent::SecondLine;
    second_->setVisible(card.secondLineKind != L::none);
    second_->setText(QString::fromStdString(card.secondLine));
    second_->setWordWrap(card.secondLineKind != L::engineNotice);
    second_->setFont(card.secondLineKind == L::failureMessage
                         ? OrluneFonts::sans(12, QFont::Normal, TextStyle::body)
                         : OrluneFonts::sans(11, QFont::DemiBold, TextStyle::body));
    setColor(second_, card.secondLineKind == L::failureMessage ? HUDLook::text()
                                                               : hero(OrluneColors::confirmFill));
    KitAccessibility::setIdentifier(second_, card.secondLineKind == L::engineNotice
                                                 ? QStringLiteral("recording.engineNotice")
                                                 : QStringLiteral("recording.detail"));

    const bool progress = card.button == RecordingOverlayContent::Button::progress;
    progress_->setVisible(progress);
    KitAccessibility::setLabel(progress_, QString::fromStdString(card.progressLabel));
    const QString title = QString::fromStdString(card.buttonTitle);
    if (finish_ == nullptr || finish_->title() != title) {
        delete finish_;
        finish_ = new HUDCapsuleButton(
            title, card.buttonSymbol, [this] { finishPressed(); }, buttons_);
        finish_->setObjectName(QStringLiteral("recording.finish"));
        finish_->setMinimumSize(98, 34);
        static_cast<QHBoxLayout*>(buttons_->layout())->addWidget(finish_);
    }
    const bool kept = card.button == RecordingOverlayContent::Button::keptUpload;
    sendAgain_->setVisible(kept);
    discard_->setVisible(kept);
    finish_->setVisible(!progress && !kept);
    update();
}

QSize RecordingHUDView::sizeHint() const {
    const QSize laid = QWidget::sizeHint();
    return {std::clamp(idealWidth_, minimumWidth(), RecordingOverlayContent::kMaximumWidth),
            laid.height()};
}

void RecordingHUDView::placeStatus() {
    if (statusWraps_) {
        status_->setText(statusText_);
    } else {
        status_->setText(
            status_->fontMetrics().elidedText(statusText_, Qt::ElideRight, status_->width()));
    }
    status_->setToolTip(status_->text() == statusText_ ? QString() : statusText_);
    KitAccessibility::setLabel(status_, statusText_);
}

void RecordingHUDView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeStatus();
}

void RecordingHUDView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(KitShapes::roundedRect(QRectF(rect()), 24), hero(OrluneColors::heroGradientBottom));
    QColor dot = recording_ ? hero(OrluneColors::heroDanger) : hero(OrluneColors::heroAccentMuted);
    dot.setAlphaF(static_cast<float>(dotOpacity_));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(22, height() / 2.0 - 5, 10, 10));
}

} // namespace orlune
