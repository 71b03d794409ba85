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
    // Our own callbacks aborted the transfer: the body passed the size cap, a key was about to
    // go over plain HTTP to a peer that is not local, or the header section passed its cap.
    bool responseTooLarge = false;
    bool insecureKeyRefused = false;
    bool headerSectionTooLarge = false;
    // The connection stood and the request went out, so a refusal from here on is libcurl's
    // verdict on the response (a broken status line, a line past its length limit).
    bool requestSent = false;
};

// The URL-loading error code for a failed transfer, as callers and the network failure
// classifier expect it (time-out, host not found, cannot connect, connection lost, not
// connected, TLS); a response libcurl refuses is badServerResponse. Pure.
URLError::Code urlErrorCode(const CurlFailure& failure);

} // namespace orlune
