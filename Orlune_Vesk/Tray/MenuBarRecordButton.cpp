#include "Orlune_Vesk/Tray/MenuBarRecordButton.hpp"

#include "OrluneUI/Content/Recording/WaveformView.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/OrluneWaveformMetrics.hpp"

#include <QPainter>
#include <cmath>

namespace orlune {

namespace {

constexpr double kTitleGap = 2;
constexpr double kSymbolSize = 18;
constexpr double kSubtitleOpacity = 0.7;

QFont titleFont() {
    return OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body);
}

} // namespace

MenuBarRecordButton::MenuBarRecordButton(std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , waveform_(new WaveformView(WaveformView::Source::levels({}), OrluneWaveformMetrics::menuBar,
                                 WaveformView::defaultColors(), this)) {
    setAction(std::move(action));
    setPressStyle(PressableButtonStyle::silent());
    setFocusRing(OrluneRadius::lg);
    KitAccessibility::setIdentifier(this, QStringLiteral("tray.panel.record"));
    // Clicks on the waveform belong to the button.
    waveform_->setAttribute(Qt::WA_TransparentForMouseEvents);
    waveform_->setFixedSize(static_cast<int>(OrluneWaveformMetrics::menuBar.canvasWidth),
                            static_cast<int>(OrluneWaveformMetrics::menuBar.canvasHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContent({});
}

void MenuBarRecordButton::setContent(const MenuBarPanelContent::RecordButton& content) {
    content_ = content;
    setEnabled(content_.enabled);
    updateGeometry();
    KitAccessibility::setLabel(this, QString::fromStdString(content_.accessibilityLabel));
    KitAccessibility::setHint(this, QString::fromStdString(content_.accessibilityHint));
    waveform_->setSource(content_.liveWaveform ? WaveformView::Source::live()
                                               : WaveformView::Source::levels({}));
    update();
}

double MenuBarRecordButton::textWidth(double width) {
    return std::max(0.0, width - kPadding * 2 - kIcon - kSpacing * 2 -
                             OrluneWaveformMetrics::menuBar.canvasWidth);
}

int MenuBarRecordButton::heightForWidth(int width) const {
    const double text =
        KitPainting::wrappedHeight(QString::fromStdString(content_.title), titleFont(),
                                   textWidth(width)) +
        kTitleGap +
        KitPainting::lineSize(QString::fromStdString(content_.subtitle), OrluneFonts::caption2())
            .height();
    return static_cast<int>(std::ceil(kPadding * 2 + std::max(kIcon, text)));
}

QSize MenuBarRecordButton::sizeHint() const {
    return QSize(324, heightForWidth(324));
}

QSize MenuBarRecordButton::minimumSizeHint() const {
    return QSize(static_cast<int>(kPadding * 2 + kIcon + kSpacing * 2 +
                                  OrluneWaveformMetrics::menuBar.canvasWidth),
                 static_cast<int>(kPadding * 2 + kIcon));
}

void MenuBarRecordButton::resizeEvent(QResizeEvent* event) {
    KitButton::resizeEvent(event);
    placeWaveform();
}

void MenuBarRecordButton::placeWaveform() {
    const QSize wave = waveform_->size();
    waveform_->move(width() - static_cast<int>(kPadding) - wave.width(),
                    (height() - wave.height()) / 2);
}

void MenuBarRecordButton::paintButton(QPainter& p, const QRectF& rect) {
    p.fillPath(KitShapes::roundedRect(rect, OrluneRadius::lg), resolve(OrluneColors::heroSurface));

    const QRectF icon(rect.left() + kPadding, rect.center().y() - kIcon / 2, kIcon, kIcon);
    p.setPen(Qt::NoPen);
    p.setBrush(resolve(OrluneColors::confirmFill));
    p.drawEllipse(icon);
    OrluneSymbols::paint(p, icon, content_.symbol, kSymbolSize, OrluneIconWeight::standard,
                         resolve(OrluneColors::onConfirm));

    // Title over subtitle, centred as a block beside the icon, ending before the waveform.
    const double left = icon.right() + kSpacing;
    const double width = textWidth(rect.width());
    const QString title = QString::fromStdString(content_.title);
    const QString subtitle = QString::fromStdString(content_.subtitle);
    const QFont titleF = titleFont();
    const QFont subtitleF = OrluneFonts::caption2();
    const double titleHeight = KitPainting::wrappedHeight(title, titleF, width);
    const double subtitleHeight = KitPainting::lineSize(subtitle, subtitleF).height();
    const double top = rect.center().y() - (titleHeight + kTitleGap + subtitleHeight) / 2;
    KitPainting::drawWrapped(p, QRectF(left, top, width, titleHeight), title, titleF,
                             resolve(OrluneColors::heroText));
    KitPainting::drawLine(p, QRectF(left, top + titleHeight + kTitleGap, width, subtitleHeight),
                          subtitle, subtitleF, resolve(OrluneColors::heroText, kSubtitleOpacity));
}

} // namespace orlune
