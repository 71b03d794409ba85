#pragma once

#include <functional>
#include <optional>

class QWidget;

namespace orlune {

// Sends the user to the settings a reshape needs. The application sets one on its windows;
// reshape surfaces read the nearest one above them and offer "Open Settings" only when there
// is one.
struct OpenReshapeSettingsAction {
    // Runs on the main thread.
    std::function<void()> handler;

    void operator()() const {
        if (handler) {
            handler();
        }
    }

    // The action set on `widget` or its nearest ancestor; none unless the application set one.
    static std::optional<OpenReshapeSettingsAction> find(const QWidget* widget);
    // Sets (or, with nullopt, removes) the action for `widget` and everything inside it.
    static void install(QWidget* widget, std::optional<OpenReshapeSettingsAction> action);
};

} // namespace orlune
