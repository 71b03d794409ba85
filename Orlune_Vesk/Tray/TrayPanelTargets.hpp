#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTargetCapturing.hpp"

#include <cstdint>
#include <memory>

namespace orlune {

// Where takes deliver while the tray panel is open: into the application that had the focus
// when the panel opened. The panel takes the focus itself, and a take never delivers into this
// application, so what is in front once the panel shows is no target; the desktop is captured
// before it opens instead, and the panel shows once that capture has ended. While the panel is
// closed every capture is of what is in front then. Main thread; make it with
// std::make_shared.
class TrayPanelTargets final : public InsertionTargetCapturing,
                               public std::enable_shared_from_this<TrayPanelTargets> {
public:
    explicit TrayPanelTargets(std::shared_ptr<InsertionTargetCapturing> desktop);

    // The panel is about to open: captures what has the focus now, ending when the capture
    // has (within the desktop capture's bound).
    Task<void> panelOpening();
    // The panel closed; a capture of its opening that is still running is dropped.
    void panelClosed();
    bool isHoldingTarget() const { return held_ != nullptr; }

    // The target captured when the panel opened while it is open, else a new capture.
    Task<std::shared_ptr<InsertionTarget>> captureFocusedTarget() override;

private:
    static Task<void> captureOpening(std::shared_ptr<TrayPanelTargets> self,
                                     std::uint64_t generation);
    static Task<std::shared_ptr<InsertionTarget>> held(std::shared_ptr<InsertionTarget> target);

    std::shared_ptr<InsertionTargetCapturing> desktop_;
    std::shared_ptr<InsertionTarget> held_;
    // Counts openings and closings: a capture that ends after its panel closed holds nothing.
    std::uint64_t generation_ = 0;
};

} // namespace orlune
