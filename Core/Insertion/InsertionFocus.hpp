#pragma once

#include <optional>

namespace orlune {

// Whether the focus captured when a dictation started is still the current focus. Pure.
class InsertionFocus {
public:
    InsertionFocus() = delete;

    // False when the application no longer matches. When a focused field was captured, only the
    // fields are compared (the window is never consulted); else the windows; with nothing
    // captured, true.
    template <class T, class Equal>
    static bool isSameTarget(bool applicationMatches, const std::optional<T>& capturedPrimary,
                             const std::optional<T>& currentPrimary,
                             const std::optional<T>& capturedSecondary,
                             const std::optional<T>& currentSecondary, Equal&& areEqual) {
        if (!applicationMatches) {
            return false;
        }
        if (capturedPrimary) {
            return currentPrimary && areEqual(*capturedPrimary, *currentPrimary);
        }
        if (capturedSecondary) {
            return currentSecondary && areEqual(*capturedSecondary, *currentSecondary);
        }
        return true;
    }
};

} // namespace orlune
