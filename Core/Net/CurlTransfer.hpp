#pragma once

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
#include <vector>

namespace orlune {

// One request on one libcurl easy handle, set up for the private transport: http and https
// only, redirects returned unfollowed, no cookie engine, no netrc, connect and idle time-outs,
// the body capped while it arrives, and a key over plain HTTP only to a loopback or
// private-range peer. Driven by a CurlMultiLoop on its network thread; its completion handlers
// run there, exactly once.
class CurlTransfer {
public:
    using Body = std::vector<std::uint8_t>;
    using OnSuccess = std::function<void(Body, HTTPURLResponse)>;
    using OnFailure = std::function<void(std::exception_ptr)>;

    struct Limits {
        // The longest wait for the connection or for more data, in seconds.
        double timeoutSeconds = 60.0;
        std::size_t maximumResponseBytes = 0;
        // Whether a peer address may receive a key over plain http.
        std::function<bool(std::string_view)> allowsPlainHTTPKeyTo;
    };

    // Throws URLError (badURL, unsupportedURL) when the request cannot be sent as it stands.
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

    // Whether a request sends a key: an authorization or key-like header, or a key-like query
    // parameter.
    static bool carriesKey(const URLRequest& request);

private:
    struct EasyDeleter {
        void operator()(CURL* c) const { curl_easy_cleanup(c); }
    };
    struct ListDeleter {
        void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    };

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    static int onConnected(void* self, char* primaryIP, char* localIP, int primaryPort,
                           int localPort);

    void configure();
    void touch() { lastActivity_ = std::chrono::steady_clock::now(); }
    void fail(std::exception_ptr error);

    URLRequest request_;
    Limits limits_;
    OnSuccess onSuccess_;
    OnFailure onFailure_;
    bool done_ = false;

    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, ListDeleter> headerList_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    Body body_;
    HTTPHeaders responseHeaders_;
    bool plainHTTP_ = false;
    bool keyOverPlainHTTP_ = false;
    CurlFailure failure_;
    std::chrono::steady_clock::time_point lastActivity_;
    curl_off_t lastDownloaded_ = 0;
    curl_off_t lastUploaded_ = 0;
};

} // namespace orlune
