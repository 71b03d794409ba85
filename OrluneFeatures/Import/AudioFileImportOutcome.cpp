/*
 * Reads the failure side of an import result: error() copies the exception out of the variant, and
 * both cancelled() and failureText() build their answers on that copy.
 */
#include "OrluneFeatures/Import/AudioFileImportOutcome.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"

namespace orlune {

std::exception_ptr AudioFileImportOutcome::error() const {
    const std::exception_ptr* failure = std::get_if<std::exception_ptr>(&result);
    return failure != nullptr ? *failure : nullptr;
}

bool AudioFileImportOutcome::cancelled() const {
    const std::exception_ptr failure = error();
    if (!failure) {
        return false;
    }
    try {
        // A std::exception_ptr does not reveal its type, so the error is rethrown here and the
        // catch clauses do the test.
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

std::string AudioFileImportOutcome::failureText() const {
    const std::exception_ptr failure = error();
    return failure ? userFacingDescription(failure) : std::string();
}

} // namespace orlune
