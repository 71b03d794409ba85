#pragma once

#include "OrluneUI/Kit/AnimatedValue.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitColor.hpp"
#include "OrluneUI/Kit/ViewCopyConfirmation.hpp"

#include <QAbstractButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

class DisplayFrameClock;
class FadedShadowEffect;
class FocusRing;
class KitLabel;
class ShareMenu;

// The card's meta line: one line in the caption font whose colour moves to a new one with the
// standard motion (at once under reduce motion). Hidden from assistive technology: the
// transcript already reads its caption.
class TranscriptMetaLine final : public QWidget {
    Q_OBJECT

public:
    explicit TranscriptMetaLine(QWidget* parent = nullptr);

    void setContent(const QString& text, KitColor color);
    const QString& text() const { return text_; }
    const KitColor& color() const { return to_; }
    // The colour drawn at the environment's time.
    QColor drawnColor() const;
    bool isFrameClockRunning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text_;
    KitColor from_;
    KitColor to_;
    AnimatedValue mix_{1};
    DisplayFrameClock* frames_;
};

// A 44-point circular icon button on the page background with a faint ring: the card's Copy
// and Share chips. Presses scale to 0.97 without haptics; the hit area is the circle.
class TranscriptChip final : public KitButton {
    Q_OBJECT

public:
    TranscriptChip(std::string systemImage, QString label, std::function<void()> action,
                   QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;
    bool hitButton(const QPoint& pos) const override;

private:
    std::string systemImage_;
};

// One transcript as a card: the text, a meta line with its caption and optional statistics,
// optional Copy and Share chips, an optional player for its recording and, on a tappable card
// whose text was polished, the hint to compare. Built from plain values and callbacks; apart
// from its copy confirmation it keeps no state, and a new set of values keeps that
// confirmation. The caller formats the caption and the statistics.
//
// Copy calls onCopy when given (the clipboard is left alone) and otherwise puts the text on the
// clipboard; the meta line then reads "Copied" for 1.5 s after the last copy. A clipboard that
// refuses the text shows no "Copied". Share opens the "Share…" menu (copy, save as a file, open
// in the default application) and tells onShare that it was pressed. With onTap the whole card
// is a button (click, or Space and Return from the keyboard) with the hint "Opens dictation
// details". GUI thread.
class TranscriptCard final : public QAbstractButton {
    Q_OBJECT

public:
    struct Options {
        std::string text;
        // The meta line's caption; read after the text by assistive technology.
        std::string timestamp;
        std::optional<std::string> stats;
        // The whole card, shadow included, at 75 %.
        bool muted = false;
        // Shows both chips even without callbacks.
        bool showsActions = false;
        std::optional<std::filesystem::path> audioURL;
        // Seconds, handed to the player; ignored without audioURL.
        double audioDuration = 0;
        std::function<void()> onTap;
        // With onTap: shows the polished-compare hint.
        bool rewriteChanged = false;
        std::function<void()> onCopy;
        std::function<void()> onShare;
    };

    explicit TranscriptCard(Options options, QWidget* parent = nullptr);
    ~TranscriptCard() override;

    // New values for the same card; a running "Copied" stays.
    void setOptions(Options options);
    const Options& options() const { return options_; }

    // The timestamp, then " · " and the statistics when they are present and not empty.
    static std::string metaLine(const std::string& timestamp,
                                const std::optional<std::string>& stats);

    // Runs the Copy chip's action.
    void copyText();
    bool isShowingCopied() const { return confirmation_.isShowing(); }

    KitLabel* transcriptLabel() const { return text_; }
    TranscriptMetaLine* metaLineView() const { return meta_; }
    // Null when not shown.
    TranscriptChip* copyChip() const { return copy_; }
    TranscriptChip* shareChip() const { return share_; }
    ShareMenu* shareMenu() const { return shareMenu_; }
    QWidget* audioPlayer() const { return player_; }
    QWidget* compareHint() const { return hint_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();

    Options options_;
    KitLabel* text_ = nullptr;
    TranscriptMetaLine* meta_ = nullptr;
    TranscriptChip* copy_ = nullptr;
    TranscriptChip* share_ = nullptr;
    ShareMenu* shareMenu_ = nullptr;
    QWidget* chips_ = nullptr;
    QWidget* player_ = nullptr;
    QWidget* hint_ = nullptr;
    FocusRing* ring_ = nullptr;
    FadedShadowEffect* effect_ = nullptr;
    ViewCopyConfirmation confirmation_;
};

} // namespace orlune
