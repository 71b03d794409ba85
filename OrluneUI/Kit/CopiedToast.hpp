#pragma once

#include "Core/Async/Subscription.hpp"
#include "OrluneUI/Kit/AnimatedValue.hpp"

#include <QWidget>
#include <memory>

namespace orlune {

class CopyConfirmation;

// The floating pill that acknowledges a copy: a check mark and the text in inverted colours,
// with the floating shadow. Identifier "copiedToast".
class CopiedToast final : public QWidget {
    Q_OBJECT

public:
    explicit CopiedToast(QString text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // How much of the toast shows while it fades (0...1).
    void setPresence(double presence);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double presence_ = 1;
};

// Shows "Copied to clipboard" over `host` while the confirmation is showing, at the given
// alignment and bottom padding; it slides up and fades in with the standard motion (at once
// under reduce motion), and takes no space while hidden.
class CopiedToastOverlay final : public QWidget {
    Q_OBJECT

public:
    CopiedToastOverlay(QWidget* host, std::shared_ptr<CopyConfirmation> confirmation,
                       Qt::Alignment alignment, double bottomPadding);

    CopiedToast* toast() const { return toast_; }
    // The toast's visibility, 0...1, at the environment's time.
    double presence() const;
    // Shows, moves and fades the toast for the environment's time; runs on every frame while
    // it moves.
    void placeToast();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(bool showing);

    std::shared_ptr<CopyConfirmation> confirmation_;
    Qt::Alignment alignment_;
    double bottomPadding_;
    CopiedToast* toast_;
    AnimatedValue presence_{0};
    Subscription subscription_;
};

} // namespace orlune
