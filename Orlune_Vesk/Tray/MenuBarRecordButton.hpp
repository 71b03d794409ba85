#pragma once

#include "OrluneUI/Kit/KitButton.hpp"
#include "Orlune_Vesk/Tray/MenuBarPanelContent.hpp"

namespace orlune {

class WaveformView;

// The tray panel's record button: on the dark raised hero surface, a 44-point round icon on
// the confirm fill, the title over a one-line subtitle, and the small waveform at the trailing
// edge (live while listening, flat otherwise), padded 16 with 16 between them, as wide as it is
// offered. Silent press, focus ring radius 16; read as its accessibility label and hint. GUI
// thread.
class MenuBarRecordButton final : public KitButton {
    Q_OBJECT

public:
    explicit MenuBarRecordButton(std::function<void()> action, QWidget* parent = nullptr);

    void setContent(const MenuBarPanelContent::RecordButton& content);
    const MenuBarPanelContent::RecordButton& content() const { return content_; }
    WaveformView* waveform() const { return waveform_; }

    static constexpr double kPadding = 16;
    static constexpr double kSpacing = 16;
    static constexpr double kIcon = 44;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    // The title wraps onto as many lines as it needs; the subtitle keeps one line.
    int heightForWidth(int width) const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeWaveform();
    // The width left for the title and subtitle in a button `width` wide.
    static double textWidth(double width);

    MenuBarPanelContent::RecordButton content_;
    WaveformView* waveform_;
};

} // namespace orlune
