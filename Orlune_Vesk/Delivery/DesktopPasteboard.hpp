#pragma once

#include "Core/Insertion/AutomaticTextInsertion.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTarget.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTargetCapturing.hpp"
#include "Orlune_Vesk/Delivery/DesktopAccess.hpp"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Delivery of a finished text into the application that had the keyboard focus when the
// dictation started: the clipboard always, then the focused accessible text field through
// AT-SPI, else a synthetic paste (Ctrl+V, Ctrl+Shift+V in terminal emulators) into the same
// window through XTest. Nothing goes anywhere else than the captured target: its process, its
// field (when it exposes one) or else its X11 window must still be in front. The quick
// dictation controller captures a target through it at every start. GUI thread.
class DesktopPasteboard final : public InsertionTargetCapturing {
public:
    // Where a take's text is to go; captured at the start of the take.
    class Target final : public InsertionTarget {
    public:
        struct Captured {
            std::optional<pid_t> application;
            std::optional<AccessibleElement> field;
            std::optional<X11Desktop::Window> window;
            // For the log and the paste keys.
            std::string applicationName;
            bool isTerminal = false;
        };

        Target(std::shared_ptr<DesktopAccess> desktop, Captured captured);

        // What is in front now (nothing of this process).
        static std::shared_ptr<Target> capture(std::shared_ptr<DesktopAccess> desktop);

        const Captured& captured() const { return captured_; }

        bool isTrusted() const override;
        bool hasTarget() const override;
        void copyToPasteboard(const std::string& text) override;
        Task<bool> prepareTarget(TextInsertionIntent intent) override;
        bool insertDirectly(const std::string& text) override;
        Task<bool> sendPaste() override;
        std::optional<std::string> applicationName() const override;
        bool acceptsExplicitPaste() const override;

        // The captured field (or, without one, the captured window) still has the focus.
        bool isFocusUnchanged() const;
        // isFocusUnchanged and the captured application is in front.
        bool isFrontmostTarget() const;

    private:
        bool isFrontApplication() const;

        std::shared_ptr<DesktopAccess> desktop_;
        Captured captured_;
    };

    explicit DesktopPasteboard(std::shared_ptr<DesktopAccess> desktop);

    std::shared_ptr<InsertionTarget> captureFocusedTarget() override;

    // Whether a window class names a terminal emulator (they paste with Ctrl+Shift+V).
    static bool isTerminalClass(std::string_view windowClass);

private:
    std::shared_ptr<DesktopAccess> desktop_;
};

} // namespace orlune
