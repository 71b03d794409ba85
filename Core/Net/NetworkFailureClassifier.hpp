#pragma once

#include <exception>
#include <string_view>

namespace orlune {

// Decides from an error's text whether a failure is a transient network failure worth
// retrying. Pure; any thread; never throws.
class NetworkFailureClassifier {
public:
    NetworkFailureClassifier() = delete;

    // Classifies the error's description when it is a `LocalizedError` with one, and its what()
    // otherwise.
    static bool isTransientNetworkFailure(const std::exception& error);
    // The same for a captured error; a non-standard exception classifies as not transient.
    static bool isTransientNetworkFailure(const std::exception_ptr& error);
    // Classifies a given text.
    static bool isTransientNetworkFailure(std::string_view message);
};

} // namespace orlune
