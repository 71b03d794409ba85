#pragma once

// moc cannot parse the standard concepts under these; it needs none of them.
#ifndef Q_MOC_RUN
#include "Core/Transforms/TextTransform.hpp"
#include "Core/Transforms/TransformGroup.hpp"
#endif

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace orlune {

class DisplayFrameClock;
class KitButton;

// The offer to reshape a delivered take: a gently arched row of capsule chips, one per group
// of the reshape catalogue, the middle one highest. A group that asks for a prompt is the
// rewrite chip ("Rewrite…", "hud.reshape.rewrite"); a group of one transform runs it; any other
// opens a menu of its transforms. Read as "Reshape your words" ("hud.reshape"). GUI thread.
class HUDReshapeOrbit final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kChipHeight = 34;
    static constexpr int kSpacing = 8;
    static constexpr double kArch = 12;
    // The chips pop in one after another, 55 ms apart, each over 0.3 s from 0.55 of its size;
    // under reduce motion they only fade in, together, over 0.2 s.
    static constexpr double kStagger = 0.055;
    static constexpr double kPopSeconds = 0.3;
    static constexpr double kFadeSeconds = 0.2;

    HUDReshapeOrbit(std::vector<TransformGroup> groups, std::function<void(TextTransform)> onRun,
                    std::function<void()> onRewrite, QWidget* parent = nullptr);

    const std::vector<KitButton*>& chips() const { return chips_; }
    // How far chip `index` of `count` sits below the highest.
    static double drop(int index, int count);
    // How far chip `index` has come in at the environment's time: 0 not yet, 1 in place.
    double arrival(int index) const;
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();

    void tick();

    std::vector<TransformGroup> groups_;
    std::vector<KitButton*> chips_;
    // When the orbit first showed; none before.
    std::optional<double> shownAt_;
    DisplayFrameClock* frames_;
};

} // namespace orlune
