// The delivery half of the quick-dictation controller: automatic insertion after a shortcut
// run, explicit pastes, and how a delivery answer shows.

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "OrluneFeatures/QuickDictation/InsertionDelivery.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"

#include <utility>

namespace orlune {

namespace {

constexpr const char* kPasteSentDetail =
    "Paste was sent to your app. If no text appeared, press Ctrl+V.";
constexpr const char* kNeedsAccessibilityDetail =
    "Enable Accessibility for auto-insert. The text is on your clipboard.";
constexpr const char* kTargetUnavailableDetail =
    "The original field is no longer focused. Click your destination and press Ctrl+V.";
constexpr const char* kCleanupComplete = "Cleanup complete";

} // namespace

AutomaticInsertionOutcome
QuickDictationController::outcomeFor(AutomaticTextInsertion::Outcome answer) {
    using Answer = AutomaticTextInsertion::Outcome;
    switch (answer) {
    case Answer::inserted:
        return AutomaticInsertionOutcome::inserted;
    case Answer::pasteSent:
        return AutomaticInsertionOutcome::pasteSent;
    case Answer::needsAccessibility:
        return AutomaticInsertionOutcome::copiedNeedsAccessibility;
    case Answer::targetUnavailable:
    case Answer::cancelled:
        return AutomaticInsertionOutcome::copiedTargetUnavailable;
    }
    return AutomaticInsertionOutcome::copiedTargetUnavailable;
}

std::string QuickDictationController::outcomeDetail(AutomaticInsertionOutcome outcome,
                                                    const std::string& cleanupSummary) {
    switch (outcome) {
    case AutomaticInsertionOutcome::pasteSent:
        return kPasteSentDetail;
    case AutomaticInsertionOutcome::copiedNeedsAccessibility:
        return kNeedsAccessibilityDetail;
    case AutomaticInsertionOutcome::copiedTargetUnavailable:
        return kTargetUnavailableDetail;
    case AutomaticInsertionOutcome::idle:
    case AutomaticInsertionOutcome::inserting:
    case AutomaticInsertionOutcome::inserted:
    case AutomaticInsertionOutcome::empty:
        break;
    }
    return cleanupSummary.empty() ? std::string(kCleanupComplete) : cleanupSummary;
}

bool QuickDictationController::canPaste() const {
    return lastResult_.has_value() && insertionTarget_ && insertionTarget_->acceptsExplicitPaste();
}

void QuickDictationController::paste(std::string text) {
    if (!lastResult_ || !insertionTarget_) {
        return;
    }
    if (pasteTask_) {
        pasteTask_->cancel();
    }
    Handle<void> task = spawn(
        *mainExecutor_, runPaste(weak_from_this(), std::move(text), insertionTarget_, session_));
    setPasteTask(std::move(task));
}

Task<void>
QuickDictationController::performAutomaticInsertion(std::shared_ptr<QuickDictationController> self,
                                                    std::optional<std::string> text,
                                                    std::shared_ptr<RunContext> run) {
    if (run->delivery) {
        // Started when the text was ready, before the save; its answer shows now, in the
        // order a run's results always show.
        self->setOutcome(AutomaticInsertionOutcome::inserting);
        const std::weak_ptr<QuickDictationController> weak = self;
        self.reset();
        AutomaticTextInsertion::Outcome answer = AutomaticTextInsertion::Outcome::cancelled;
        try {
            answer = co_await *run->delivery;
        } catch (...) {
        }
        self = weak.lock();
        if (!self) {
            co_return;
        }
        if (self->session_ == run->session) {
            self->applyAnswer(answer, run->deliveredText, run->target);
        }
    } else if (!text || text->empty()) {
        self->setOutcome(AutomaticInsertionOutcome::empty);
    } else {
        self->setOutcome(AutomaticInsertionOutcome::inserting);
        const std::weak_ptr<QuickDictationController> weak = self;
        self.reset();
        // The target is captured beside the take; a short take may end before it is known.
        Task<void> captured = awaitCapture(run);
        co_await std::move(captured);
        Task<AutomaticTextInsertion::Outcome> delivering =
            InsertionDelivery::insertAndLog(*text, run->target, TextInsertionIntent::automatic);
        const AutomaticTextInsertion::Outcome answer = co_await std::move(delivering);
        self = weak.lock();
        if (!self) {
            co_return;
        }
        if (self->session_ == run->session) {
            self->applyAnswer(answer, *text, run->target);
        }
    }
    self->notifyAutomaticInsertionFinished(run->session);
}

void QuickDictationController::notifyAutomaticInsertionFinished(
    const std::shared_ptr<DictationSession>& session) {
    if (session_ != session || !onAutomaticInsertionFinished_) {
        return;
    }
    const std::function<void()> callback = onAutomaticInsertionFinished_;
    callback();
}

Task<void> QuickDictationController::runPaste(std::weak_ptr<QuickDictationController> weak,
                                              std::string text,
                                              std::shared_ptr<InsertionTarget> target,
                                              std::shared_ptr<DictationSession> session) {
    Task<AutomaticTextInsertion::Outcome> delivering =
        InsertionDelivery::insertAndLog(text, target, TextInsertionIntent::explicitPaste);
    const AutomaticTextInsertion::Outcome answer = co_await std::move(delivering);
    // A newer paste, a start or a cancel superseded this one.
    if (isCancelled()) {
        co_return;
    }
    const std::shared_ptr<QuickDictationController> self = weak.lock();
    if (!self || self->session_ != session) {
        co_return;
    }
    self->applyAnswer(answer, text, target);
}

void QuickDictationController::applyAnswer(AutomaticTextInsertion::Outcome answer,
                                           const std::string& text,
                                           const std::shared_ptr<InsertionTarget>& target) {
    // A delivery cut short may have stopped before its clipboard copy; the outcome it shows
    // promises the text is there.
    if (answer == AutomaticTextInsertion::Outcome::cancelled && target) {
        target->copyToPasteboard(text);
    }
    if (answer == AutomaticTextInsertion::Outcome::needsAccessibility) {
        assign(needsAccessibilityForPaste_, true, Property::needsAccessibilityForPaste);
    }
    setOutcome(outcomeFor(answer));
}

} // namespace orlune
