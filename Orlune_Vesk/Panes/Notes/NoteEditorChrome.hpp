#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <QWidget>
#include <functional>
#include <string>

class QScrollArea;
class QVBoxLayout;

namespace orlune {

class DiffText;
class KitTextButton;

// The small views around the note editor. None keeps state of its own: they show what the
// notes pane hands them and run its closures.

// Copy and Share for the note's text; nothing shows while the text is empty (a text of only
// spaces still shows both). Copy writes the exact text to the clipboard as plain text; Share
// opens the desktop's share menu for it.
class NoteShareActions final : public QWidget {
    Q_OBJECT

public:
    explicit NoteShareActions(std::string text, QWidget* parent = nullptr);

    void setText(std::string text);
    const std::string& text() const { return text_; }
    KitTextButton* copyButton() const { return copy_; }
    KitTextButton* shareButton() const { return share_; }

    // What the buttons do; copy returns whether the clipboard took the text.
    bool copy();
    void share();

private:
    std::string text_;
    KitTextButton* copy_;
    KitTextButton* share_;
};

// The "Dictate" pill of the editor header: the microphone and the word in the surface colour
// on a capsule of the primary text colour, with a capsule focus ring.
class NoteDictateButton final : public KitButton {
    Q_OBJECT

public:
    explicit NoteDictateButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;
};

// The card under a dictated note whose body no longer equals its spoken words: "Polished from
// your words", the word diff from the spoken words to the body (scrolling inside at most 160
// points) and "Use original words".
class NoteRewriteReview final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumDiffHeight = 160;

    NoteRewriteReview(std::string rawBody, std::string cleaned, std::function<void()> onUseOriginal,
                      QWidget* parent = nullptr);

    // Recomputes the diff; the same texts change nothing.
    void setTexts(std::string rawBody, std::string cleaned);
    DiffText* diff() const { return diff_; }
    QScrollArea* diffScroll() const { return scroll_; }
    KitTextButton* useOriginalButton() const { return useOriginal_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitDiff();

    std::string rawBody_;
    std::string cleaned_;
    QScrollArea* scroll_;
    DiffText* diff_ = nullptr;
    KitTextButton* useOriginal_;
};

} // namespace orlune
