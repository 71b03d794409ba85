#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;

namespace orlune {

class HUDIconButton;

// The one-line field for a free rewrite instruction ("How should I rewrite it?"), 460 × 44:
// Return or the send button hands the instruction as typed once something but white space
// remains; Escape or the cancel button closes it without sending. The instruction never keeps
// more than 500 characters. It takes the keyboard focus as soon as it shows. GUI thread.
class HUDRewritePrompt final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 44;

    HUDRewritePrompt(std::function<void(std::string)> onSend, std::function<void()> onCancel,
                     QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    HUDIconButton* sendButton() const { return send_; }
    HUDIconButton* cancelButton() const { return cancel_; }
    // Sends when the instruction is sendable; otherwise nothing.
    void submit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textEdited();

    std::function<void(std::string)> onSend_;
    std::function<void()> onCancel_;
    QLineEdit* field_;
    HUDIconButton* send_;
    HUDIconButton* cancel_;
};

} // namespace orlune
