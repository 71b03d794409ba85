#include "Core/Net/NetworkFailureClassifier.hpp"
#include "Core/Net/URLError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orlune {
namespace {

struct MessageCase {
    const char* message;
    bool transient;
};

class ClassifyMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(ClassifyMessage, ByFragment) {
    EXPECT_EQ(NetworkFailureClassifier::isTransientNetworkFailure(GetParam().message),
              GetParam().transient)
        << GetParam().message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClassifyMessage,
    testing::Values(MessageCase{"The request timed out.", true},
                    MessageCase{"Could not connect to the server.", true},
                    MessageCase{"The Internet connection appears to be offline.", true},
                    MessageCase{"The network connection was lost.", true},
                    MessageCase{"Network is down", true}, MessageCase{"Read TIMEOUT", true},
                    MessageCase{"cannot connect to backend", true},
                    MessageCase{"connection lost", true},
                    MessageCase{"A server with the specified hostname could not be found.", true},
                    MessageCase{"Failed to reach localhost:11434", true},
                    MessageCase{"NSURLErrorNotConnectedToInternet", true},
                    MessageCase{"networkConnectionLost", true}, MessageCase{"dataNotAllowed", true},
                    MessageCase{"code -1009", true}, MessageCase{"code -1001", true},
                    MessageCase{"code -1004", true}, MessageCase{"code -1003", true},
                    MessageCase{"code -1005", true}, MessageCase{"code -1020", true},
                    MessageCase{"Invalid API key", false}, MessageCase{"code -1002", false},
                    MessageCase{"cancelled", false}, MessageCase{"", false}));

// A localized error whose description hides the code that its what() carries.
class DescribedError : public std::runtime_error, public LocalizedError {
public:
    DescribedError(const char* what, std::optional<std::string> description)
        : std::runtime_error(what)
        , description_(std::move(description)) {}
    std::optional<std::string> errorDescription() const override { return description_; }

private:
    std::optional<std::string> description_;
};

TEST(NetworkFailureClassifier, PrefersTheLocalizedDescription) {
    EXPECT_FALSE(NetworkFailureClassifier::isTransientNetworkFailure(
        DescribedError("code -1009", "Invalid API key")));
    EXPECT_TRUE(NetworkFailureClassifier::isTransientNetworkFailure(
        DescribedError("code -1009", std::nullopt)));
    EXPECT_TRUE(
        NetworkFailureClassifier::isTransientNetworkFailure(std::runtime_error("error -1009")));
    EXPECT_FALSE(NetworkFailureClassifier::isTransientNetworkFailure(std::exception_ptr{}));
    EXPECT_FALSE(NetworkFailureClassifier::isTransientNetworkFailure(std::make_exception_ptr(42)));
    EXPECT_TRUE(NetworkFailureClassifier::isTransientNetworkFailure(
        std::make_exception_ptr(URLError(URLError::Code::timedOut))));
}

TEST(NetworkFailureClassifier, TransportErrorsClassifyAsCallersExpect) {
    using C = URLError::Code;
    for (const auto code : {C::timedOut, C::cannotFindHost, C::cannotConnectToHost,
                            C::networkConnectionLost, C::notConnectedToInternet}) {
        EXPECT_TRUE(NetworkFailureClassifier::isTransientNetworkFailure(URLError(code)))
            << URLError::descriptionFor(code);
    }
    for (const auto code : {C::cancelled, C::badURL, C::unsupportedURL, C::secureConnectionFailed,
                            C::serverCertificateUntrusted, C::dataLengthExceedsMaximum,
                            C::secureConnectionRequired, C::badServerResponse}) {
        EXPECT_FALSE(NetworkFailureClassifier::isTransientNetworkFailure(URLError(code)))
            << URLError::descriptionFor(code);
    }
}

} // namespace
} // namespace orlune
