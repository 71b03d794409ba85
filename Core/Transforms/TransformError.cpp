/*
 * Chooses the user-facing text of a reshape failure once, in the constructor, from the kind and
 * its payload. The getters and what() then only return the stored string.
 */
#include "Core/Transforms/TransformError.hpp"

namespace orlune {
namespace {

std::string describe(TransformError::Kind kind,
                     const std::optional<TransformAvailability>& availability,
                     std::string failure) {
    switch (kind) {
    case TransformError::Kind::unavailable:
        // The setup message is used only when something is still missing; an absent or ready
        // availability has none, so the general sentence stands in.
        if (availability && !availability->isReady()) {
            return availability->message();
        }
        return "Couldn't reshape this text.";
    case TransformError::Kind::failed:
        return failure;
    case TransformError::Kind::noResult:
        return "Couldn't reshape this text. Nothing was changed; try again.";
    case TransformError::Kind::invalidRequest:
        return "Write a short instruction first.";
    case TransformError::Kind::timedOut:
        return "Reshaping took too long. Nothing was changed; try again.";
    }
    return {};
}

} // namespace

// Passes the member availability_ to describe, because the parameter has already been moved from.
TransformError::TransformError(Kind kind, std::optional<TransformAvailability> availability,
                               std::string failure)
    : kind_(kind)
    , availability_(std::move(availability))
    , description_(describe(kind_, availability_, std::move(failure))) {}

} // namespace orlune
