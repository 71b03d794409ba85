#include "Core/Net/CurlErrorMapping.hpp"

#include <cerrno>

namespace orlune {
namespace {

// X.509 verification results (OpenSSL's X509_V_ERR_* values) that have their own code.
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;
constexpr long kSelfSignedInChain = 19;
constexpr long kUnableToGetIssuerLocally = 20;
constexpr long kUnableToVerifyLeaf = 21;
constexpr long kUnableToGetIssuer = 2;

URLError::Code certificateCode(long verifyResult) {
    switch (verifyResult) {
    case kCertNotYetValid:
    case kCertHasExpired:
        return URLError::Code::serverCertificateHasBadDate;
    case kUnableToGetIssuer:
    case kSelfSignedInChain:
    case kUnableToGetIssuerLocally:
    case kUnableToVerifyLeaf:
        return URLError::Code::serverCertificateHasUnknownRoot;
    default:
        return URLError::Code::serverCertificateUntrusted;
    }
}

} // namespace

URLError::Code urlErrorCode(const CurlFailure& f) {
    using C = URLError::Code;
    if (f.insecureKeyRefused) {
        return C::secureConnectionRequired;
    }
    if (f.responseTooLarge) {
        return C::dataLengthExceedsMaximum;
    }
    if (f.headerSectionTooLarge) {
        return C::badServerResponse;
    }
    // Once the request is out, libcurl reports a status line it cannot read as an unsupported
    // protocol, a header or status line past its length limit as out of memory, and a trailer
    // without a colon as a bad argument: all three are the server's reply, not our request.
    if (f.requestSent && (f.code == CURLE_UNSUPPORTED_PROTOCOL || f.code == CURLE_OUT_OF_MEMORY ||
                          f.code == CURLE_BAD_FUNCTION_ARGUMENT)) {
        return C::badServerResponse;
    }
    switch (f.code) {
    case CURLE_OK:
        return C::unknown;
    case CURLE_OPERATION_TIMEDOUT:
        return C::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return C::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
        // No route at all means the machine is offline rather than the server down.
        if (f.osErrno == ENETUNREACH || f.osErrno == ENETDOWN) {
            return C::notConnectedToInternet;
        }
        return C::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
        return C::networkConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
        return certificateCode(f.sslVerifyResult);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return C::secureConnectionFailed;
    case CURLE_SSL_CERTPROBLEM:
        return C::clientCertificateRejected;
    case CURLE_SSL_CLIENTCERT:
        return C::clientCertificateRequired;
    case CURLE_FILESIZE_EXCEEDED:
        return C::dataLengthExceedsMaximum;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return C::unsupportedURL;
    case CURLE_URL_MALFORMAT:
        return C::badURL;
    case CURLE_WEIRD_SERVER_REPLY:
        return C::badServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
        return C::cannotParseResponse;
    case CURLE_ABORTED_BY_CALLBACK:
        return C::cancelled;
    default:
        return C::unknown;
    }
}

} // namespace orlune
