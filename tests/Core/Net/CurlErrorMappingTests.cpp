/*
 * Runs a table of libcurl failures through urlErrorCode and then feeds the resulting code to
 * NetworkFailureClassifier. Each row therefore pins two decisions at once: which URLError code a
 * failure becomes, and whether that code counts as transient.
 */
#include "Core/Net/CurlErrorMapping.hpp"
#include "Core/Net/NetworkFailureClassifier.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace orlune {
namespace {

// The transient flag belongs to the mapped code, so rows with the same code must agree on it.
struct MappingCase {
    CurlFailure failure;
    URLError::Code code;
    bool transient;
};

TEST(CurlErrorMapping, EveryFailureGetsTheCodeAndTextCallersLookFor) {
    using C = URLError::Code;
    // The positional values after the curl code refine it. The second is an errno: ENETUNREACH
    // turns a failed connect from cannotConnectToHost into notConnectedToInternet. The third picks
    // the certificate error, so 10, 19 and 62 give three different codes. The two flags after that
    // separate an exceeded size from other write errors, and a refused insecure connection from a
    // plain cancel. Among these rows only timeouts, failed lookups, failed connects and lost
    // connections are transient.
    const MappingCase table[] = {
        {{CURLE_OPERATION_TIMEDOUT}, C::timedOut, true},
        {{CURLE_COULDNT_RESOLVE_HOST}, C::cannotFindHost, true},
        {{CURLE_COULDNT_RESOLVE_PROXY}, C::cannotFindHost, true},
        {{CURLE_COULDNT_CONNECT, ECONNREFUSED}, C::cannotConnectToHost, true},
        {{CURLE_COULDNT_CONNECT, ENETUNREACH}, C::notConnectedToInternet, true},
        {{CURLE_COULDNT_CONNECT, ENETDOWN}, C::notConnectedToInternet, true},
        {{CURLE_RECV_ERROR}, C::networkConnectionLost, true},
        {{CURLE_SEND_ERROR}, C::networkConnectionLost, true},
        {{CURLE_GOT_NOTHING}, C::networkConnectionLost, true},
        {{CURLE_PARTIAL_FILE}, C::networkConnectionLost, true},
        {{CURLE_HTTP2_STREAM}, C::networkConnectionLost, true},
        {{CURLE_SSL_CONNECT_ERROR}, C::secureConnectionFailed, false},
        {{CURLE_PEER_FAILED_VERIFICATION, 0, 10}, C::serverCertificateHasBadDate, false},
        {{CURLE_PEER_FAILED_VERIFICATION, 0, 19}, C::serverCertificateHasUnknownRoot, false},
        {{CURLE_PEER_FAILED_VERIFICATION, 0, 62}, C::serverCertificateUntrusted, false},
        {{CURLE_SSL_CERTPROBLEM}, C::clientCertificateRejected, false},
        {{CURLE_FILESIZE_EXCEEDED}, C::dataLengthExceedsMaximum, false},
        {{CURLE_WRITE_ERROR, 0, 0, true}, C::dataLengthExceedsMaximum, false},
        {{CURLE_ABORTED_BY_CALLBACK, 0, 0, false, true}, C::secureConnectionRequired, false},
        {{CURLE_ABORTED_BY_CALLBACK}, C::cancelled, false},
        {{CURLE_UNSUPPORTED_PROTOCOL}, C::unsupportedURL, false},
        {{CURLE_URL_MALFORMAT}, C::badURL, false},
        {{CURLE_WEIRD_SERVER_REPLY}, C::badServerResponse, false},
        {{CURLE_OUT_OF_MEMORY}, C::unknown, false},
        // Once the request is out, libcurl's refusals of the reply are the server's fault.
        {{.code = CURLE_WRITE_ERROR, .headerSectionTooLarge = true}, C::badServerResponse, false},
        {{.code = CURLE_UNSUPPORTED_PROTOCOL, .requestSent = true}, C::badServerResponse, false},
        {{.code = CURLE_OUT_OF_MEMORY, .requestSent = true}, C::badServerResponse, false},
        {{.code = CURLE_BAD_FUNCTION_ARGUMENT, .requestSent = true}, C::badServerResponse, false},
        {{.code = CURLE_RECV_ERROR, .requestSent = true}, C::networkConnectionLost, true},
    };
    for (const auto& row : table) {
        // The classifier gets the code actually returned, not the expected one, so a wrong mapping
        // can fail both checks. The curl and URLError texts only label the failing row.
        const auto code = urlErrorCode(row.failure);
        EXPECT_EQ(code, row.code) << curl_easy_strerror(row.failure.code);
        EXPECT_EQ(NetworkFailureClassifier::isTransientNetworkFailure(URLError(code)),
                  row.transient)
            << URLError::descriptionFor(code);
    }
}

} // namespace
} // namespace orlune
