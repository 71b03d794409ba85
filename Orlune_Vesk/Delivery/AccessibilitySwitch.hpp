#pragma once

#include "Core/Async/Task.hpp"

#include <functional>
#include <string>

class QWidget;

namespace orlune {

// Turns the desktop's accessibility on (and back off), only with the user's yes: the accessibility
// bus's
// IsEnabled (what applications look at when they start) and, where GNOME's settings exist,
// its "toolkit-accessibility" key (what keeps it on in later sessions). This stands in for
// the other platform's request for accessibility trust; the settings pane's row and the
// notices call it. Never changes anything silently. GUI thread; the bus and the settings are
// reached from the accessibility thread.
class AccessibilitySwitch {
public:
    enum class Result {
        // Everything was on already; nothing was asked.
        alreadyOn,
        turnedOn,
        declined,
        // The bus did not take the change (no accessibility bus in this session).
        failed,
        // For turning it off: everything was off already; nothing was asked.
        alreadyOff,
        turnedOff,
    };

    // Shows `text` under `title` and answers whether the user said yes. Called at most once
    // per request.
    using Ask = std::function<bool(const std::string& title, const std::string& text)>;

    AccessibilitySwitch() = delete;

    // Asks once, saying what will change, and on yes turns accessibility on.
    static Task<Result> requestAccessibility(Ask ask);
    // The same with a question dialog over `parent`.
    static Task<Result> requestAccessibility(QWidget* parent);

    // The way back, asked the same way: on yes turns off what requestAccessibility turns on,
    // for every program of the session (screen readers too).
    static Task<Result> requestTurningOff(Ask ask);
    static Task<Result> requestTurningOff(QWidget* parent);

    // The questions' titles and texts; `gnomeSettings` names the GNOME key as well.
    static std::string title();
    static std::string explanation(bool gnomeSettings);
    static std::string offTitle();
    static std::string offExplanation(bool gnomeSettings);
};

} // namespace orlune
