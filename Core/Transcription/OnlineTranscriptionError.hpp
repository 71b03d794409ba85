#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace orlune {

// How an online transcription failed. Thrown by the online engine; errorDescription() is the
// text shown to the user. A plain value; may cross threads.
class OnlineTranscriptionError : public std::exception {
public:
    enum class Kind {
        incompleteTranscription, // payload: completed and total parts, and the reason
        invalidConfiguration,
        missingCredential,
        invalidCredential,
        unsupportedAudio,
        audioTooLarge,
        audioTooLong,
        unreadableAudio,
        authentication,
        rateLimited,
        serverFailure,
        rejectedRequest,
        redirectRefused,
        invalidResponse,
        network,
        timedOut,
    };

    // A multi-part upload that stopped after `completedParts` of `totalParts`.
    static OnlineTranscriptionError incompleteTranscription(std::int64_t completedParts,
                                                            std::int64_t totalParts,
                                                            const OnlineTranscriptionError& reason);
    // Any case without a payload; `kind` must not be incompleteTranscription.
    explicit OnlineTranscriptionError(Kind kind);

    Kind kind() const { return kind_; }
    // The counts of incompleteTranscription; 0 for the other cases.
    std::int64_t completedParts() const { return completedParts_; }
    std::int64_t totalParts() const { return totalParts_; }
    // The reason of incompleteTranscription; null for the other cases.
    const OnlineTranscriptionError* reason() const { return reason_.get(); }

    // The user-facing text, always present.
    const std::string& errorDescription() const { return description_; }
    const std::string& userMessage() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Same case; for incompleteTranscription also equal counts and equal reasons, to any depth.
    bool operator==(const OnlineTranscriptionError& other) const;

private:
    OnlineTranscriptionError(Kind kind, std::int64_t completed, std::int64_t total,
                             std::shared_ptr<const OnlineTranscriptionError> reason);

    Kind kind_;
    std::int64_t completedParts_ = 0;
    std::int64_t totalParts_ = 0;
    // Boxed: the reason is itself an error of this type. Shared and immutable, so copies are
    // cheap and safe across threads.
    std::shared_ptr<const OnlineTranscriptionError> reason_;
    std::string description_;
};

} // namespace orlune
