// The controller's takes and reshapes: starting, running, publishing and cancelling the one
// request in flight.
#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "Core/Transforms/TransformError.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceSessionController.hpp"

namespace orlune {

namespace {

// Texts that end in a space get the described error appended, as in "Open Orlune Vesk to continue.
// " followed by the reason. Those without one are shown as they stand.
constexpr const char* kCouldNotContinue = "Open Orlune Vesk to continue. ";
constexpr const char* kUnaskedCancel = "The take was cancelled. Open Orlune Vesk to try again.";
constexpr const char* kUndelivered = "Saved to History, but couldn't send to the keyboard. ";
constexpr const char* kReshapeUndelivered = "Couldn't send the reshaped text to the keyboard. ";
constexpr const char* kDiagramCopied = "Diagram copied. Paste it where you want it.";
constexpr const char* kNoteSeparator = " \u00B7 ";

std::string describe(const std::exception_ptr& error) {
    return userFacingDescription(error);
}

// The text of a take: the cleaned text, else the raw text (a take whose cleanup gave nothing
// still delivers what was said, on either path).
std::string deliveredText(const Dictation& dictation) {
    if (dictation.cleanedText && !dictation.cleanedText->empty()) {
        return *dictation.cleanedText;
    }
    return dictation.rawText;
}

} // namespace

// An outcome counts only while its generation and request are still the current ones and the
// request was not cancelled. Callers test this after an await, since a cancel or a newer request
// may have come in during the wait. An empty cancelledRequestID_ differs from any ID, so it blocks
// nothing.
bool KeyboardVoiceSessionController::outcomeBelongs(const Uuid& generation,
                                                    const KeyboardVoiceRequest& request) const {
    return generation_ == generation && request_ == request && cancelledRequestID_ != request.id;
}

void KeyboardVoiceSessionController::beginTake(const KeyboardVoiceRequest& request,
                                               const Uuid& sessionID, const Uuid& generation) {
    if (!context_) {
        return;
    }
    // The request is stored and the old cancellation cleared before makeTake can fail, because
    // publishTakeFailure drops a failure whose request is not the current one.
    request_ = request;
    take_.reset();
    cancelledRequestID_.reset();
    std::optional<KeyboardVoiceTakeConfiguration> take;
    try {
        take.emplace(context_->makeTake());
    } catch (...) {
        const std::string text = kCouldNotContinue + describe(std::current_exception());
        setMessage(text);
        // The failure is published as a task of its own, since this function cannot await.
        // recordInFlight_ is not set on this path, because no take has begun.
        recordTask_ =
            spawn(main_, publishTakeFailure(shared_from_this(), text, request, sessionID));
        requestStop();
        return;
    }
    // The stored copy shares its session and capture stream with the copy given to runTake, so
    // cancelTake can drain the same stream later.
    take_ = *take;
    if (!isStopping_) {
        setTakeWasInterrupted(false);
    }
    take->session->beginTranscriberRun();
    // Set before the task is spawned, so that clearRecordInFlight, which the task calls at its
    // end, cannot run first and leave the flag set for good.
    recordInFlight_ = true;
    recordTask_ = spawn(main_, runTake(shared_from_this(), *take, request, sessionID, generation));
    // A take begun while the session stops is asked to end at once; its outcome still counts.
    if (isStopping_) {
        take->session->finish();
    }
}

// Waits for the session's dictation, then settles the take in one of three ways: a failure is
// published, a take that is no longer current is dropped, and a current one is delivered and
// published. Each exit clears the in-flight flag through clearRecordInFlight, which leaves a newer
// request's flag alone.
Task<void> KeyboardVoiceSessionController::runTake(Self self, KeyboardVoiceTakeConfiguration take,
                                                   KeyboardVoiceRequest request, Uuid sessionID,
                                                   Uuid generation) {
    std::optional<Dictation> dictation;
    std::exception_ptr failure;
    bool cancelled = false;
    // The handlers only note what happened, because C++ does not allow co_await inside a catch
    // block and publishing a failure has to await.
    try {
        Dictation saved = co_await take.session->start();
        dictation = std::move(saved);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // A start that returns normally while the session holds no last dictation is treated as a take
    // without speech, and goes down the failure path.
    if (!cancelled && !failure && !take.session->lastDictation()) {
        failure = std::make_exception_ptr(OrluneError::noSpeechDetected());
    }
    if (cancelled || failure) {
        // F: the failure path leaves the request and cancellation checks to publishTakeFailure.
        if (cancelled) {
            // A cancel made through cancelTake has recorded the request's ID and stays silent. Any
            // other cancellation was not asked for by this request, so the user is told to try
            // again.
            if (self->cancelledRequestID_ != request.id) {
                co_await publishTakeFailure(self, kUnaskedCancel, request, sessionID);
            }
        } else {
            co_await publishTakeFailure(self, describe(failure), request, sessionID);
        }
        self->clearRecordInFlight(generation, request);
        co_return;
    }
    // Saved: reported before any check, so a dropped take is still in the library.
    take.onCompleted(*dictation);
    std::optional<std::string> recorderFailure;
    if (take.audioRecorder) {
        recorderFailure = take.audioRecorder->failureMessage();
    }
    if (!self->outcomeBelongs(generation, request)) {
        self->clearRecordInFlight(generation, request);
        co_return;
    }
    std::string note = take.session->cleanupSummary();
    if (recorderFailure && !recorderFailure->empty()) {
        // The recorder's message follows the cleanup summary: "Tidied" and "Input lost" give
        // "Tidied · Input lost". With an empty summary the recorder's message stands alone,
        // without a separator.
        note = note.empty() ? *recorderFailure : note + kNoteSeparator + *recorderFailure;
    }
    const std::string text = deliveredText(*dictation);
    std::optional<std::string> result;
    if (request.delivery == KeyboardVoiceDelivery::pasteboard) {
        if (self->context_) {
            self->context_->copyText(text);
        }
        // This text becomes the input of the next reshapeAmbientSource. The published result stays
        // empty, since the text has already gone to the clipboard.
        self->setAmbientSource(text);
    } else {
        result = text;
    }
    KeyboardVoicePublication publication;
    publication.phase = KeyboardVoicePhase::completed;
    publication.request = request;
    publication.message = note;
    publication.result = result;
    const std::string undelivered = kUndelivered;
    co_await publish(self, sessionID, std::move(publication), undelivered);
    self->clearRecordInFlight(generation, request);
}

// Shared by takes and reshapes. The failure is dropped when another request has become current or
// this one was cancelled, so an old error cannot replace the message of newer work.
Task<void> KeyboardVoiceSessionController::publishTakeFailure(Self self, std::string message,
                                                              KeyboardVoiceRequest request,
                                                              Uuid sessionID) {
    if (self->request_ != request || self->cancelledRequestID_ == request.id) {
        co_return;
    }
    self->setMessage(message);
    KeyboardVoicePublication publication;
    publication.phase = KeyboardVoicePhase::failed;
    publication.request = request;
    publication.message = message;
    // If the publication fails too, publish sets the message to this prefix plus its own error, so
    // the first cause stays readable in front of the second.
    const std::string undelivered = message + " ";
    co_await publish(self, sessionID, std::move(publication), undelivered);
}

void KeyboardVoiceSessionController::clearRecordInFlight(const Uuid& generation,
                                                         const KeyboardVoiceRequest& request) {
    // Cancellation is not tested here, unlike in outcomeBelongs: a cancelled take must still clear
    // its flag while cancelTake waits for it.
    if (generation_ == generation && request_ == request) {
        recordInFlight_ = false;
    }
}

// Does nothing unless the ID is that of the current request, so a late or repeated cancel cannot
// stop newer work. A reshape gives up its slot at once, while a take keeps it until its task and
// its audio capture have ended.
Task<void> KeyboardVoiceSessionController::cancelTake(Self self, Uuid requestID) {
    if (!self->request_ || self->request_->id != requestID) {
        co_return;
    }
    // Recorded before the task is cancelled, so that whatever the task does next finds its request
    // marked and publishes nothing.
    self->cancelledRequestID_ = requestID;
    if (self->recordTask_) {
        self->recordTask_->cancel();
    }
    if (!self->take_) {
        // A reshape (or no take): the slot is free at once; its outcome drops itself.
        self->recordTask_.reset();
        // Cleared by hand because request_ is emptied here: when the reshape ends,
        // clearRecordInFlight no longer finds its request and leaves the flag as it is.
        self->recordInFlight_ = false;
        self->request_.reset();
        co_return;
    }
    if (self->recordTask_) {
        // request_ stays set during this wait, because the ending task needs it to match before it
        // can clear recordInFlight_. The handle is copied so that the wait does not depend on the
        // member.
        const Handle<void> running = *self->recordTask_;
        co_await join(running);
    }
    // Tested again because other work may have run during the join and emptied take_.
    if (self->take_) {
        const auto capture = self->take_->captureFinished;
        // The events carry no data; the loop only waits for the stream to end. A configuration
        // that keeps its default stream, which is already finished, passes straight through.
        while (auto event = co_await capture->next()) {
        }
    }
    self->recordTask_.reset();
    self->take_.reset();
    self->request_.reset();
}

// Waits for the earlier task to end before taking over the slot, so that two tasks do not share
// recordTask_ and the in-flight flag.
Task<void> KeyboardVoiceSessionController::startReshape(Self self, KeyboardTransformRequest request,
                                                        Uuid sessionID, Uuid generation) {
    if (self->recordTask_) {
        const Handle<void> running = *self->recordTask_;
        co_await join(running);
    }
    // The join may have outlasted the session, so the generation and the context are checked again
    // before any state is changed.
    if (self->generation_ != generation || !self->context_) {
        co_return;
    }
    // Must come before the spawn below, which moves the request away. take_ is emptied because
    // cancelTake recognises a reshape by its absence.
    self->request_ = request.voiceRequest();
    self->take_.reset();
    self->cancelledRequestID_.reset();
    self->recordInFlight_ = true;
    self->recordTask_ = spawn(
        self->main_, runReshape(self, std::move(request), *self->context_, sessionID, generation));
}

// Runs the transform, then publishes a result or a failure. The context comes by value, so the
// transformer and the copy functions used here do not depend on context_ staying set. Unlike
// runTake, a result that is no longer current is dropped without being reported anywhere.
Task<void> KeyboardVoiceSessionController::runReshape(Self self, KeyboardTransformRequest request,
                                                      KeyboardVoiceSessionContext context,
                                                      Uuid sessionID, Uuid generation) {
    const KeyboardVoiceRequest keyboardRequest = request.voiceRequest();
    std::optional<TransformResult> outcome;
    std::exception_ptr failure;
    const TransformAvailability availability = context.transformer->availability(request.transform);
    if (!availability.isReady()) {
        failure = std::make_exception_ptr(TransformError::unavailable(availability));
    } else {
        try {
            const auto transformer = context.transformer;
            TransformResult result =
                co_await transformer->transform(request.transform, request.source);
            outcome.emplace(std::move(result));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self->outcomeBelongs(generation, keyboardRequest)) {
        self->clearRecordInFlight(generation, keyboardRequest);
        co_return;
    }
    if (outcome) {
        // A result that holds no image is read as text without a further test, so this relies on
        // every result holding one or the other.
        if (const GeneratedImage* image = outcome->imageValue()) {
            context.copyImage(*image);
            // For a request delivered to the clipboard the copy is the whole outcome; the
            // session goes on either way.
            const bool copiedImage = request.delivery != KeyboardVoiceDelivery::pasteboard;
            std::optional<std::string> note = kDiagramCopied;
            co_await publishReshapeResult(self, keyboardRequest, sessionID, std::nullopt,
                                          copiedImage, note);
        } else if (outcome->textValue()->empty()) {
            // Only noted here; the failure block below publishes it. Nothing has been copied yet,
            // so an empty result leaves the clipboard as it was.
            failure = std::make_exception_ptr(TransformError::noResult());
        } else if (request.delivery == KeyboardVoiceDelivery::pasteboard) {
            context.copyText(*outcome->textValue());
            co_await publishReshapeResult(self, keyboardRequest, sessionID, std::nullopt, false,
                                          std::nullopt);
        } else {
            const std::string text = *outcome->textValue();
            co_await publishReshapeResult(self, keyboardRequest, sessionID, text, false,
                                          std::nullopt);
        }
    }
    // Three cases end here: a transform that is not ready, one that threw, and one that gave empty
    // text. Being after the branches, this also covers a failure found inside them.
    if (failure) {
        co_await publishTakeFailure(self, describe(failure), keyboardRequest, sessionID);
    }
    self->clearRecordInFlight(generation, keyboardRequest);
}

Task<void> KeyboardVoiceSessionController::publishReshapeResult(
    Self self, KeyboardVoiceRequest request, Uuid sessionID, std::optional<std::string> text,
    bool copiedImage, std::optional<std::string> message) {
    KeyboardVoicePublication publication;
    publication.phase = KeyboardVoicePhase::completed;
    publication.request = request;
    publication.message = std::move(message);
    publication.result = std::move(text);
    publication.copiedImage = copiedImage;
    const std::string undelivered = kReshapeUndelivered;
    co_await publish(self, sessionID, std::move(publication), undelivered);
}

// The last step of takes and reshapes, successful or failed. Errors do not leave this function:
// they become the controller's message, prefixed with `undelivered`, and stop the session. Callers
// can therefore go on to clear the in-flight flag without handling errors of their own.
Task<void> KeyboardVoiceSessionController::publish(Self self, Uuid sessionID,
                                                   KeyboardVoicePublication publication,
                                                   std::string undelivered) {
    std::exception_ptr failure;
    if (!self->ipc_) {
        failure = std::make_exception_ptr(KeyboardVoiceError::unavailable());
    } else {
        const Date now = self->clock_();
        const auto ipc = self->ipc_;
        try {
            KeyboardVoiceSnapshot outcome =
                co_await ipc->publishOutcome(sessionID, publication, now);
            // The snapshot is replaced only after the outcome was published, so a failed
            // publication leaves the previous one in place.
            self->setSnapshot(std::move(outcome));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        self->setMessage(undelivered + describe(failure));
        self->requestStop();
    }
}

} // namespace orlune
