// The quick-dictation controller's offer of a recording that an online take kept when its upload
// failed: "Send again" and "Discard".

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/TakeFailure.hpp"

#include <exception>
#include <utility>

namespace orlune {

bool QuickDictationController::canSendKeptUploadAgain() const {
    return keptUpload_ && !keptUpload_->sending;
}

void QuickDictationController::setKeptUpload(std::optional<KeptUpload> kept) {
    assign(keptUpload_, std::move(kept), Property::keptUpload);
}

void QuickDictationController::sendKeptUploadAgain() {
    if (!canSendKeptUploadAgain()) {
        return;
    }
    const std::filesystem::path recording = keptUpload_->recording;
    setKeptUpload(KeptUpload{recording, true, std::nullopt});
    spawn(*mainExecutor_, resendRun(weak_from_this(), recording));
}

void QuickDictationController::discardKeptUpload() {
    if (!canSendKeptUploadAgain()) {
        return;
    }
    const std::filesystem::path recording = keptUpload_->recording;
    setKeptUpload(std::nullopt);
    keptUploads_.discard(recording);
}

Task<void> QuickDictationController::resendRun(std::weak_ptr<QuickDictationController> weak,
                                               std::filesystem::path recording) {
    std::shared_ptr<QuickDictationController> self = weak.lock();
    if (!self) {
        co_return;
    }
    const auto sendAgain = self->keptUploads_.sendAgain;
    self.reset();
    std::optional<Dictation> saved;
    std::exception_ptr failure;
    try {
        Task<Dictation> sending = sendAgain(recording);
        saved = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    self = weak.lock();
    if (!self) {
        co_return;
    }
    // A start, a cancel or a discard meanwhile ended the offer: what the send did stays done.
    const bool current = self->keptUpload_ && self->keptUpload_->recording == recording;
    if (failure) {
        if (current) {
            self->setKeptUpload(KeptUpload{recording, false, TakeFailure::captureError(failure)});
        }
        co_return;
    }
    if (current) {
        // The failed take is now the dictation it was sent as.
        self->setKeptUpload(std::nullopt);
        self->setSession(nullptr);
        self->assign(self->lastResult_, std::optional<std::string>(saved->text()),
                     Property::lastResult);
        self->assign(self->lastDictation_, saved, Property::lastDictation);
    }
    const std::function<void(const Dictation&)> onSaved = self->onDictationSaved_;
    const std::function<Task<void>()> reload = self->reloadHistory_;
    self.reset();
    if (reload) {
        Task<void> reloading = reload();
        co_await std::move(reloading);
    }
    if (onSaved) {
        onSaved(*saved);
    }
}

} // namespace orlune
