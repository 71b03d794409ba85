#pragma once

#include "Core/Shortcut/RecordingShortcut.hpp"
#include "Orlune_Vesk/HotKey/ShortcutKeyEvent.hpp"

#include <QObject>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

// What the recorder asks of the registered global shortcut while it listens: its grab takes
// every press of the shortcut before this application sees it, so it is released for the
// capture (pressing the current shortcut then records it instead of starting a dictation) and
// registered again from the settings afterwards. Either may be empty (nothing is registered).
struct ShortcutGrabPause {
    std::function<void()> pause;
    std::function<void()> resume;
};

// One capture of a new shortcut at a time: while capturing, every key press that reaches the
// application is taken by the recorder (it reaches no control, menu or shortcut of the
// application); releases and presses of a modifier alone pass by. Escape ends the capture; a
// press that makes no shortcut, or one without Super, Ctrl or Alt, is refused with its text and
// the capture goes on; a valid one goes to the capture callback. GUI thread.
class HotKeyRecorder final : public QObject {
    Q_OBJECT

public:
    // The callback's answer to a captured shortcut: none when it was taken, else why not (an
    // empty text: the general refusal).
    using Refusal = std::optional<std::string>;
    using OnCapture = std::function<Refusal(const RecordingShortcut&)>;

    static constexpr const char* kNoKey = "Type a letter, number, function, arrow, or Space key.";
    static constexpr const char* kCannotUse = "That shortcut cannot be used.";

    explicit HotKeyRecorder(ShortcutGrabPause grab = {}, QObject* parent = nullptr);
    // Ends a running capture (the grab comes back).
    ~HotKeyRecorder() override;

    bool isCapturing() const { return capturing_; }
    // Why the last press of a capture was refused; kept after the capture ends, until the next
    // starts.
    const std::optional<std::string>& message() const { return message_; }

    // Ends a running capture first, then listens with `onCapture`; the message is cleared.
    void start(OnCapture onCapture);
    // Ends the capture: stops listening and restores the grab. Nothing when none runs; the
    // message stays.
    void stop();
    // One key press during a capture (nothing otherwise).
    void handle(const ShortcutKeyEvent& event);

    const ShortcutGrabPause& grab() const { return grab_; }

    // Runs after every change of isCapturing or message.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setMessage(std::optional<std::string> message);
    void changed() const;

    ShortcutGrabPause grab_;
    bool capturing_ = false;
    bool listening_ = false;
    std::optional<std::string> message_;
    OnCapture onCapture_;
    std::function<void()> onChange_;
};

} // namespace orlune
