/*
 * Gives each kind of online transcription failure its user-facing text, fixed when the error is
 * built, so reading it later is a plain getter. Most kinds take a constant sentence; a partly
 * finished upload builds its sentence from its counts and the text of the error that stopped it.
 * That inner error is held by shared pointer, and equality follows the same chain.
 */
#include "Core/Transcription/OnlineTranscriptionError.hpp"

#include "Core/Text/NumberFormat.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

namespace {

// Returns an empty string for incompleteTranscription, whose text depends on its payload. Without
// a default label, compilers that check enum switches can point out a newly added kind.
std::string fixedDescription(OnlineTranscriptionError::Kind kind) {
    using Kind = OnlineTranscriptionError::Kind;
    switch (kind) {
    case Kind::incompleteTranscription:
        break;
    case Kind::invalidConfiguration:
        return "Check your transcription API endpoint and model settings.";
    case Kind::missingCredential:
        return "Add an API key for this transcription endpoint.";
    case Kind::invalidCredential:
        return "Remove whitespace from the transcription API key.";
    case Kind::unsupportedAudio:
        return "This audio format is not supported by the selected API.";
    case Kind::audioTooLarge:
        return "The transcription API's audio size limit was exceeded. Try a shorter recording.";
    case Kind::audioTooLong:
        return "Online recordings and imported audio are limited to one hour.";
    case Kind::unreadableAudio:
        return "The audio file could not be read.";
    case Kind::authentication:
        return "The transcription API rejected the key. Check its access.";
    case Kind::rateLimited:
        return "The transcription API is busy or out of quota. Try again later.";
    case Kind::serverFailure:
        return "The transcription API could not finish. Try again later.";
    case Kind::rejectedRequest:
        return "The transcription API rejected this request. Check its settings.";
    case Kind::redirectRefused:
        return "The transcription endpoint redirected. Enter its direct URL instead.";
    case Kind::invalidResponse:
        return "The transcription API returned an unreadable response.";
    case Kind::network:
        return "Could not reach the transcription API. Check your connection.";
    case Kind::timedOut:
        return "The transcription API took too long. Try again.";
    }
    return {};
}

} // namespace

OnlineTranscriptionError::OnlineTranscriptionError(Kind kind)
    : kind_(kind)
    , description_(fixedDescription(kind)) {
    // This kind would otherwise carry an empty text and a null reason, which operator==
    // dereferences. The exception is std::invalid_argument, so a handler for
    // OnlineTranscriptionError does not catch it.
    if (kind == Kind::incompleteTranscription) {
        throw std::invalid_argument("incompleteTranscription needs its counts and reason");
    }
}

OnlineTranscriptionError::OnlineTranscriptionError(
    Kind kind, std::int64_t completed, std::int64_t total,
    std::shared_ptr<const OnlineTranscriptionError> reason)
    : kind_(kind)
    , completedParts_(completed)
    , totalParts_(total)
    , reason_(std::move(reason)) {
    // Reads the member reason_, since the parameter has been moved from. With 2 of 5 parts and a
    // rateLimited reason the text ends "after 2 of 5 parts. No complete transcript was returned.
    // The transcription API is busy or out of quota. Try again later."
    description_ = "Transcription stopped after " + text::formatInteger(completed) + " of " +
                   text::formatInteger(total) + " parts. No complete transcript was returned. " +
                   reason_->errorDescription();
}

OnlineTranscriptionError OnlineTranscriptionError::incompleteTranscription(
    std::int64_t completedParts, std::int64_t totalParts, const OnlineTranscriptionError& reason) {
    // Copies the reason to the heap, so the caller's object need not outlive the result.
    return {Kind::incompleteTranscription, completedParts, totalParts,
            std::make_shared<const OnlineTranscriptionError>(reason)};
}

bool OnlineTranscriptionError::operator==(const OnlineTranscriptionError& other) const {
    if (kind_ != other.kind_) {
        return false;
    }
    if (kind_ != Kind::incompleteTranscription) {
        return true;
    }
    // Compares the reasons by value, not by pointer, recursing while both are
    // incompleteTranscription. Both pointers are set here because only the factory builds this
    // kind.
    return completedParts_ == other.completedParts_ && totalParts_ == other.totalParts_ &&
           *reason_ == *other.reason_;
}

} // namespace orlune
