#include "Core/Net/URLError.hpp"

namespace orlune {

URLError::URLError(Code code, std::string detail)
    : code_(code)
    , description_(descriptionFor(code))
    , text_("URLError " + std::to_string(static_cast<int>(code)) + ": " + description_) {
    if (!detail.empty()) {
        text_ += " (" + detail + ")";
    }
}

std::string URLError::descriptionFor(Code code) {
    switch (code) {
    case Code::cancelled:
        return "cancelled";
    case Code::badURL:
        return "bad URL";
    case Code::timedOut:
        return "The request timed out.";
    case Code::unsupportedURL:
        return "unsupported URL";
    case Code::cannotFindHost:
        return "A server with the specified hostname could not be found.";
    case Code::cannotConnectToHost:
        return "Could not connect to the server.";
    case Code::networkConnectionLost:
        return "The network connection was lost.";
    case Code::badServerResponse:
        return "The server returned a bad response.";
    case Code::cannotParseResponse:
        return "cannot parse response";
    case Code::notConnectedToInternet:
        return "The Internet connection appears to be offline.";
    case Code::secureConnectionRequired:
        return "The resource could not be loaded because the security policy requires the use "
               "of a secure connection.";
    case Code::dataLengthExceedsMaximum:
        return "resource exceeds maximum size";
    case Code::secureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case Code::serverCertificateHasBadDate:
        return "The certificate for this server has expired.";
    case Code::serverCertificateUntrusted:
        return "The certificate for this server is invalid.";
    case Code::serverCertificateHasUnknownRoot:
        return "The certificate for this server was signed by an unknown certifying authority.";
    case Code::clientCertificateRejected:
        return "The server did not accept the certificate.";
    case Code::clientCertificateRequired:
        return "The server requires a client certificate.";
    case Code::unknown:
        break;
    }
    return "The operation couldn’t be completed.";
}

} // namespace orlune
