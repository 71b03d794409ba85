#pragma once

#include "OrluneUI/Content/Recording/RecordingResultAction.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/ViewCopyConfirmation.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

class OrluneButton;

// One outlined action of the recording result, drawn for the dark hero palette: the action's
// symbol and title in heroText on a faint fill with a faint border, at least 54 points high,
// sharing its row equally. The press style is silent; the focus ring has radius 16.
class RecordingResultButton final : public KitButton {
    Q_OBJECT

public:
    RecordingResultButton(RecordingResultAction action, std::function<void()> onPress,
                          QWidget* parent = nullptr);

    // The title and symbol shown; nullopt takes the action's own.
    void setLabel(std::optional<QString> title, std::optional<std::string> symbol);
    const QString& title() const { return title_; }
    const std::string& symbol() const { return symbol_; }

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    RecordingResultAction action_;
    QString title_;
    std::string symbol_;
};

// The buttons under the text of a finished recording: Copy and Dictate again side by side,
// Done below at full width. Copy puts the text on the clipboard and reads "Copied" for 1.5 s
// after the last copy that took (a clipboard that refuses shows nothing); it is disabled, faded
// and reads "No text available" while the text is empty. The owner decides what Dictate again
// and Done do. Identifiers "recording.result.copy", ".dictateAgain", ".done". GUI thread.
class RecordingResultActions final : public QWidget {
    Q_OBJECT

public:
    RecordingResultActions(std::string text, std::function<void()> onDictateAgain,
                           std::function<void()> onDone, QWidget* parent = nullptr);
    ~RecordingResultActions() override;

    // A new text keeps a running confirmation.
    void setText(std::string text);
    const std::string& text() const { return text_; }

    // Copies as the Copy button does; returns whether the clipboard took the text.
    bool copyText();
    bool isShowingCopied() const { return confirmation_.isShowing(); }

    RecordingResultButton* copyButton() const { return copy_; }
    RecordingResultButton* dictateAgainButton() const { return again_; }
    OrluneButton* doneButton() const { return done_; }

private:
    void refreshCopy();

    std::string text_;
    RecordingResultButton* copy_;
    RecordingResultButton* again_;
    OrluneButton* done_;
    ViewCopyConfirmation confirmation_;
};

} // namespace orlune
