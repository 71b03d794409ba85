#pragma once

#include "Core/Net/URLError.hpp"

#include <curl/curl.h>

namespace orlune {

// What a finished libcurl transfer reports, beyond its result code.
struct CurlFailure {
    CURLcode code = CURLE_OK;
    // CURLINFO_OS_ERRNO: the system error of a failed connect.
    long osErrno = 0;
    // CURLINFO_SSL_VERIFYRESULT: the certificate check's X.509 result.
    long sslVerifyResult = 0;
    // Our own callbacks aborted the transfer: the body passed the size cap, or a key was about to
    // go over plain HTTP to a peer that is not local.
    bool responseTooLarge = false;
    bool insecureKeyRefused = false;
};

// The URL-loading error code for a failed transfer, as callers and the network failure
// classifier expect it (time-out, host not found, cannot connect, connection lost, not
// connected, TLS). Pure.
URLError::Code urlErrorCode(const CurlFailure& failure);

} // namespace orlune
