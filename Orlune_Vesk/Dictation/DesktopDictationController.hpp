#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Insertion/AutomaticTextInsertion.hpp"
#include "Core/Records/Dictation.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"
#include "Orlune_Vesk/Dictation/HotKeyDictation.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orlune {

// Quick dictations for the desktop shell: each take gets a fresh session from `makeSession`,
// runs through a DictationSessionDriver, and its text goes through DesktopPasteboard into the
// application that had the focus when it started (and always onto the clipboard). Make it with
// std::make_shared. Main executor only.
class DesktopDictationController final
    : public HotKeyDictation,
      public std::enable_shared_from_this<DesktopDictationController> {
public:
    using MakeSession = std::function<std::shared_ptr<DictationSession>()>;
    using OnSaved = std::function<void(const Dictation&)>;

    enum class Property { take, lastOutcome };

    DesktopDictationController(Executor& main, MakeSession makeSession,
                               std::shared_ptr<DesktopAccess> desktop);

    bool isRunning() const override;
    bool isBusy() const override;
    void start(bool autoInsert) override;
    bool finish() override;
    void cancel() override;
    void setOnAutomaticInsertionFinished(std::function<void()> callback) override {
        onInsertionFinished_ = std::move(callback);
    }
    // Called with every saved dictation, before its text is delivered.
    void setOnDictationSaved(OnSaved callback) { onSaved_ = std::move(callback); }

    // The session of the running take; null without one.
    std::shared_ptr<DictationSession> session() const { return driver_->session(); }
    // How the last delivery ended.
    const std::optional<AutomaticTextInsertion::Outcome>& lastOutcome() const {
        return lastOutcome_;
    }
    // The last saved text (for an explicit paste from the tray).
    const std::optional<std::string>& lastText() const { return lastText_; }
    // Delivers the last text into the window of the last take again (explicit paste).
    void pasteLast();

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

private:
    static Task<void> finishTake(std::weak_ptr<DesktopDictationController> self,
                                 std::shared_ptr<DictationSession> session,
                                 std::shared_ptr<DesktopPasteboard::Target> target, bool autoInsert,
                                 std::optional<Dictation> record);
    static Task<void> deliver(std::weak_ptr<DesktopDictationController> self, std::string text,
                              std::shared_ptr<DesktopPasteboard::Target> target,
                              AutomaticTextInsertion::Intent intent);
    void setOutcome(AutomaticTextInsertion::Outcome outcome);

    Executor* main_;
    MakeSession makeSession_;
    std::shared_ptr<DesktopAccess> desktop_;
    std::shared_ptr<DictationSessionDriver> driver_;
    std::shared_ptr<DesktopPasteboard::Target> lastTarget_;
    std::optional<Handle<void>> paste_;
    std::optional<AutomaticTextInsertion::Outcome> lastOutcome_;
    std::optional<std::string> lastText_;
    std::function<void()> onInsertionFinished_;
    OnSaved onSaved_;
    Subscription driverObservation_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
