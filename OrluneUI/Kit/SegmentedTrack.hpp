#pragma once

#include "OrluneUI/Kit/AnimatedValue.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

class KitButton;
class KitRadioGroup;

// The track shared by the segmented toggle and the layout switcher: a canvas-coloured rounded
// band, 46 points high with 4 points of padding, whose segments share the inner width; the
// selected one sits on a raised pill that slides with the standard motion (at once under
// reduce motion). The segments are one radio group (one Tab stop, the arrow keys choose). The
// owner decides what a click means through `onChoose`.
class SegmentedTrack final : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        // A text segment shows `title`; an icon segment shows `symbol` and is read as `label`.
        QString title;
        std::optional<std::string> symbol;
        QString label;
    };
    enum class Feel {
        // The kit's press style without haptics (segmented toggle).
        pressable,
        // The platform's plain style (layout switcher).
        plain,
    };

    SegmentedTrack(std::vector<Segment> segments, std::optional<std::size_t> selected, Feel feel,
                   std::function<void(std::size_t)> onChoose, QWidget* parent = nullptr);

    // Moves the selection; animated only when asked (the user's own choice).
    void setSelected(std::optional<std::size_t> selected, bool animated);
    std::optional<std::size_t> selected() const { return selected_; }
    std::vector<KitButton*> segments() const { return buttons_; }
    // The pill's rectangle now; empty when nothing is selected.
    QRectF pillRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF segmentRect(std::size_t index) const;

    std::vector<Segment> segments_;
    std::optional<std::size_t> selected_;
    std::vector<KitButton*> buttons_;
    KitRadioGroup* radio_;
    AnimatedValue pillX_{0};
};

} // namespace orlune
