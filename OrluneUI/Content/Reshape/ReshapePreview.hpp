#pragma once

#include "Core/Transforms/TransformAvailability.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewState.hpp"
#include "OrluneUI/Kit/AnimatedValue.hpp"
#include "OrluneUI/Kit/KitColor.hpp"

#include <QWidget>
#include <functional>
#include <string>

class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace orlune {

class DisplayFrameClock;
class IconTitleLabel;
class ReshapeActionButton;

// The indeterminate progress of a running reshape: a turning arc at the display's rate while
// shown, a still arc under reduce motion; no timer runs while hidden.
class ReshapeProgressSpinner final : public QWidget {
    Q_OBJECT

public:
    explicit ReshapeProgressSpinner(QWidget* parent = nullptr);
    bool isFrameClockRunning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshClock();
    DisplayFrameClock* frames_;
};

// One reshape from start to end, a pure view of a TransformPreviewState: nothing while idle;
// otherwise the transform's symbol and title as a heading above the body of the state:
//
// - running: "Reshaping…" beside a progress arc, and Cancel ("reshape.cancel");
// - finished with a text: the text in a card ("reshape.result"; selectable; in a scroll view
//   when scrollsText), then the caller's actions for that text;
// - finished with an image: ReshapeImageResult titled with the transform's title;
// - failed: "Couldn't reshape this" with the message ("reshape.reason") and "Try again"
//   ("reshape.retry");
// - needsSetup: "Needs setup" with the setup message and, only with onOpenSettings,
//   "Open Settings" ("reshape.openSettings").
//
// A change of state fades the new body in with the standard motion, at once under reduce
// motion. The owner decides what the buttons do. Identifier "reshape.preview". GUI thread.
class ReshapePreview final : public QWidget {
    Q_OBJECT

public:
    // Builds the view shown under a finished text, as a child of `parent`.
    using TextActions = std::function<QWidget*(const std::string& text, QWidget* parent)>;

    struct Options {
        // Puts a finished text into a vertical scroll view.
        bool scrollsText = false;
        std::function<void()> onCancel;
        std::function<void()> onRetry;
        // Without it a needs-setup panel shows no button.
        std::function<void()> onOpenSettings;
        TextActions textActions;
    };

    ReshapePreview(TransformPreviewState state, Options options, QWidget* parent = nullptr);
    ~ReshapePreview() override;

    // A state equal to the shown one changes nothing.
    void setState(TransformPreviewState state);
    const TransformPreviewState& state() const { return state_; }

    // The message of a needs-setup panel: the availability's, or "Ready to reshape." for ready.
    static QString setupMessage(const TransformAvailability& availability);

    // Null while idle.
    IconTitleLabel* heading() const { return heading_; }
    QWidget* body() const { return body_; }
    // The opacity of the body at the environment's time (1 when it does not fade).
    double bodyOpacity() const;
    bool isFrameClockRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild(bool animate);
    QWidget* makeBody();
    QWidget* makeRunning();
    QWidget* makeTextResult(const std::string& text);
    QWidget* makeNotice(const std::string& symbol, const KitColor& tint, const QString& title,
                        const QString& message, ReshapeActionButton* action);
    void onFrame();

    TransformPreviewState state_;
    Options options_;
    QVBoxLayout* stack_;
    IconTitleLabel* heading_ = nullptr;
    QWidget* body_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    AnimatedValue opacity_{1};
    DisplayFrameClock* frames_;
};

} // namespace orlune
