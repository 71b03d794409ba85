#pragma once

#include "Core/Base/CHandle.hpp"
#include "Core/Net/CurlErrorMapping.hpp"
#include "Core/Net/HTTPURLResponse.hpp"
#include "Core/Net/URLRequest.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orlune {

// One request on one libcurl easy handle, set up for the private transport: http and https
// only, no user name or password in the URL, redirects returned unfollowed, no cookie engine,
// no netrc, connect and idle time-outs, the body and the header section capped while they
// arrive, and a key over plain HTTP only to a loopback or private-range peer. Driven by a
// CurlMultiLoop on its network thread; its completion handlers run there, exactly once.
class CurlTransfer {
public:
    using Body = std::vector<std::uint8_t>;
    using OnSuccess = std::function<void(Body, HTTPURLResponse)>;
    using OnFailure = std::function<void(std::exception_ptr)>;

    struct Limits {
        // The longest wait for the connection or for more data, in seconds; clamped to
        // longestTimeoutSeconds. Zero, negative or not a number means 60.
        double timeoutSeconds = 60.0;
        std::size_t maximumResponseBytes = 0;
        // Whether a peer address may receive a key over plain http.
        std::function<bool(std::string_view)> allowsPlainHTTPKeyTo;
        // See PrivateHTTPTransport::Configuration: the only authority trusted for https, and
        // then only to an IP loopback literal.
        std::optional<std::string> loopbackCertificateAuthorityPEM;
        // Streamed downloads; both empty for an ordinary request. Called on the network thread;
        // an exception thrown by either ends the transfer with that error.
        // Once the final response's header section has ended, before any of its body.
        std::function<void(int statusCode, const HTTPHeaders& headers)> onResponseHead;
        // Each piece of the body in order, instead of keeping it: the success handler then
        // gets an empty body. maximumResponseBytes still applies.
        std::function<void(std::span<const std::uint8_t> bytes)> bodySink;
    };

    // Far beyond any useful wait for data, far below where the clock or libcurl's millisecond
    // counts overflow.
    static constexpr double longestTimeoutSeconds = 7.0 * 24 * 3600;
    // The most bytes of status lines, header fields and trailers one response may send, interim
    // responses included; beyond it the transfer fails with badServerResponse.
    static constexpr std::size_t maximumHeaderBytes = 256 * 1024;

    // Throws URLError (badURL, unsupportedURL) when the request cannot be sent as it stands:
    // another scheme, a user name or password in the URL, a bad method or header field, https
    // to a host that is not an IP loopback literal under a loopback certificate authority.
    CurlTransfer(URLRequest request, Limits limits, OnSuccess onSuccess, OnFailure onFailure);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* easy() const { return easy_.get(); }

    // When the transfer gives up for lack of progress (network thread).
    std::chrono::steady_clock::time_point idleDeadline() const;

    // Network thread: libcurl finished it with `code`.
    void finish(CURLcode code);
    // Network thread: it ended without libcurl finishing it (cancelled, idle, shut down).
    void abandon(URLError::Code code);

    // Whether a request sends a key: a header or query parameter whose name mentions a
    // credential (see looksLikeKeyName).
    static bool carriesKey(const URLRequest& request);
    // Whether a header or query parameter name mentions a credential: after decoding %-escapes,
    // lower-casing and dropping everything but letters and digits, it contains "auth", "key",
    // "token", "secret", "passw", "credential", "cookie", "session" or "signature". It errs
    // towards a key: a wrong yes only refuses plain http to a peer that is not local.
    static bool looksLikeKeyName(std::string_view name);

private:
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) noexcept;
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count,
                                void* self) noexcept;
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow) noexcept;
    static int onConnected(void* self, char* primaryIP, char* localIP, int primaryPort,
                           int localPort) noexcept;

    // Runs one callback's work; an exception is kept for the caller and `abortValue` tells
    // libcurl to stop, since no exception may unwind through libcurl.
    template <class R, class Work>
    R guarded(R abortValue, Work&& work) noexcept;

    void configure();
    void setURL();
    void trustOnlyLoopbackAuthority(const URLComponents& parts);
    std::size_t keepBody(const char* data, std::size_t n);
    std::size_t keepHeaderLine(std::string_view line);
    void touch() { lastActivity_ = std::chrono::steady_clock::now(); }
    void fail(std::exception_ptr error);

    URLRequest request_;
    Limits limits_;
    OnSuccess onSuccess_;
    OnFailure onFailure_;
    bool done_ = false;

    CHandle<CURL, curl_easy_cleanup> easy_;
    CHandle<CURLU, curl_url_cleanup> url_;
    CHandle<curl_slist, curl_slist_free_all> headerList_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    Body body_;
    bool bodyStarted_ = false;
    // Bytes handed to the body sink so far.
    std::size_t streamedBytes_ = 0;
    HTTPHeaders responseHeaders_;
    // The header section: the next line is a status line (at the start and after an interim
    // 1xx response), the response being read is interim, the final one's fields have ended.
    bool awaitingStatusLine_ = true;
    bool interimResponse_ = false;
    bool headersComplete_ = false;
    std::size_t headerBytes_ = 0;
    bool plainHTTP_ = false;
    bool keyOverPlainHTTP_ = false;
    CurlFailure failure_;
    std::exception_ptr callbackError_;
    std::chrono::steady_clock::time_point lastActivity_;
    curl_off_t lastDownloaded_ = 0;
    curl_off_t lastUploaded_ = 0;
};

} // namespace orlune
