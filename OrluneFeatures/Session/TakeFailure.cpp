/*
 * Turns a caught exception into the error a take shows, and an error into a short reason.
 */
#include "OrluneFeatures/Session/TakeFailure.hpp"

#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"

namespace orlune {

OrluneError TakeFailure::captureError(const std::exception_ptr& error) {
    // Rethrowing is how a stored exception's type is found; `error` must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const OnlineTranscriptionError& e) {
        return OrluneError::transcriberUnavailable(e.errorDescription());
    } catch (const OrluneError& e) {
        return e;
    } catch (...) {
        return OrluneError::transcriberUnavailable(errorDescription(error, kUnknownErrorReason));
    }
}

std::string TakeFailure::reason(const OrluneError& error) {
    switch (error.kind()) {
    case OrluneError::Kind::transcriberUnavailable:
    case OrluneError::Kind::cleanupFailed:
    case OrluneError::Kind::storeFailed:
        // A storeFailed carrying "disk full" gives just "disk full"; an empty payload falls
        // through to the user-facing text.
        if (!error.payload().empty()) {
            return error.payload();
        }
        break;
    default:
        break;
    }
    return error.errorDescription();
}

} // namespace orlune
