#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// A failure of the HTTP transport: the URL-loading error codes and descriptions that callers
// and the network failure classifier recognise. A plain value; may cross threads.
class URLError : public std::exception, public LocalizedError {
public:
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        badServerResponse = -1011,
        cannotParseResponse = -1017,
        notConnectedToInternet = -1009,
        secureConnectionRequired = -1022,
        dataLengthExceedsMaximum = -1103,
        secureConnectionFailed = -1200,
        serverCertificateHasBadDate = -1201,
        serverCertificateUntrusted = -1202,
        serverCertificateHasUnknownRoot = -1203,
        clientCertificateRejected = -1205,
        clientCertificateRequired = -1206,
    };

    // `detail` is extra diagnostic text for what() (never a secret, never shown as the
    // description).
    explicit URLError(Code code, std::string detail = {});

    Code code() const { return code_; }
    int rawCode() const { return static_cast<int>(code_); }
    // The fixed description of the code, e.g. "The request timed out.".
    const std::string& localizedDescription() const { return description_; }
    std::optional<std::string> errorDescription() const override { return description_; }
    // "URLError -1001: The request timed out." plus the detail, if any.
    const char* what() const noexcept override { return text_.c_str(); }

    static std::string descriptionFor(Code code);

    bool operator==(const URLError& other) const { return code_ == other.code_; }

private:
    Code code_;
    std::string description_;
    std::string text_;
};

} // namespace orlune
