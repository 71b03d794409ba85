#include "Core/Net/CurlTransfer.hpp"

#include "Core/Net/OnlineEndpoint.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace orlune {
namespace {

std::string asciiLowercased(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// A header or query name that names a credential: one of its words ("x-api-key" has "key",
// "X-Auth-Token" has "auth" and "token") is a credential word.
bool looksLikeKeyName(std::string_view name) {
    const std::string lowered = asciiLowercased(name);
    std::string_view rest = lowered;
    while (!rest.empty()) {
        const auto cut = rest.find_first_of("-_. ");
        const auto word = rest.substr(0, cut);
        for (const std::string_view credential :
             {"authorization", "auth", "key", "apikey", "token", "secret", "password"}) {
            if (word == credential) {
                return true;
            }
        }
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    return false;
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

std::string_view trimmedSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

template <class T>
void setOption(CURL* easy, CURLoption option, T value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) {
        throw URLError(URLError::Code::unsupportedURL, "the HTTP client refused an option");
    }
}

} // namespace

bool CurlTransfer::carriesKey(const URLRequest& request) {
    for (const auto& [name, value] : request.headers.fields()) {
        if (looksLikeKeyName(name)) {
            return true;
        }
    }
    const auto query = request.url.components().query;
    if (!query) {
        return false;
    }
    std::string_view rest = *query;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto pair = rest.substr(0, amp);
        if (looksLikeKeyName(pair.substr(0, pair.find('=')))) {
            return true;
        }
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    }
    return false;
}

CurlTransfer::CurlTransfer(URLRequest request, Limits limits, OnSuccess onSuccess,
                           OnFailure onFailure)
    : request_(std::move(request))
    , limits_(limits)
    , onSuccess_(std::move(onSuccess))
    , onFailure_(std::move(onFailure))
    , easy_(curl_easy_init()) {
    if (!easy_) {
        throw URLError(URLError::Code::unknown, "the HTTP client could not start a transfer");
    }
    configure();
    touch();
}

CurlTransfer::~CurlTransfer() = default;

void CurlTransfer::configure() {
    CURL* easy = easy_.get();
    const auto parts = request_.url.components();
    const std::string scheme = asciiLowercased(parts.scheme.value_or(""));
    if (scheme != "http" && scheme != "https") {
        throw URLError(URLError::Code::unsupportedURL);
    }
    if (!isToken(request_.httpMethod)) {
        throw URLError(URLError::Code::badURL, "invalid HTTP method");
    }
    plainHTTP_ = scheme == "http";
    keyOverPlainHTTP_ = plainHTTP_ && carriesKey(request_);

    setOption(easy, CURLOPT_URL, request_.url.string().c_str());
    setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    setOption(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    setOption(easy, CURLOPT_PRIVATE, static_cast<void*>(this));
    setOption(easy, CURLOPT_ACCEPT_ENCODING, "");
    setOption(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    setOption(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (plainHTTP_) {
        // The peer checked below must be the server itself, not a proxy in between.
        setOption(easy, CURLOPT_PROXY, "");
    }

    // Time-outs: libcurl has none by default. The idle rule is enforced by the loop as well, to
    // the millisecond; libcurl's low-speed check is the backstop.
    const double timeout = std::isfinite(limits_.timeoutSeconds) && limits_.timeoutSeconds > 0
                               ? limits_.timeoutSeconds
                               : 60.0;
    limits_.timeoutSeconds = timeout;
    setOption(easy, CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>(std::max(1.0, std::ceil(timeout * 1000.0))));
    setOption(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1.0, std::ceil(timeout))));

    if (limits_.maximumResponseBytes > 0) {
        setOption(easy, CURLOPT_MAXFILESIZE_LARGE,
                  static_cast<curl_off_t>(limits_.maximumResponseBytes));
    }

    setOption(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    setOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(this));
    setOption(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    setOption(easy, CURLOPT_HEADERDATA, static_cast<void*>(this));
    setOption(easy, CURLOPT_NOPROGRESS, 0L);
    setOption(easy, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    setOption(easy, CURLOPT_XFERINFODATA, static_cast<void*>(this));
    setOption(easy, CURLOPT_PREREQFUNCTION, &CurlTransfer::onConnected);
    setOption(easy, CURLOPT_PREREQDATA, static_cast<void*>(this));

    const std::string method = request_.httpMethod;
    const bool hasBody =
        !request_.httpBody.empty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "GET") {
        setOption(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        setOption(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (hasBody) {
            setOption(easy, CURLOPT_POST, 1L);
        }
        if (method != "POST") {
            setOption(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }
    if (hasBody && method != "GET" && method != "HEAD") {
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(request_.httpBody.size()));
        setOption(easy, CURLOPT_POSTFIELDS,
                  request_.httpBody.empty()
                      ? ""
                      : reinterpret_cast<const char*>(request_.httpBody.data()));
    }

    curl_slist* list = nullptr;
    const auto append = [&list](const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) {
            curl_slist_free_all(list);
            throw URLError(URLError::Code::unknown, "out of memory");
        }
        list = next;
    };
    bool hasContentType = false;
    for (const auto& [name, value] : request_.headers.fields()) {
        // A line break would let a value (a pasted key, say) start a header of its own.
        if (!isToken(name) || hasLineBreak(value)) {
            curl_slist_free_all(list);
            throw URLError(URLError::Code::badURL, "invalid header field");
        }
        hasContentType = hasContentType || HTTPHeaders::namesEqual(name, "Content-Type");
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // Neither waits for "100 Continue" nor sends libcurl's form content type on its own.
    append("Expect:");
    if (!hasContentType && hasBody) {
        append("Content-Type:");
    }
    headerList_.reset(list);
    setOption(easy, CURLOPT_HTTPHEADER, headerList_.get());
}

std::size_t CurlTransfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<CurlTransfer*>(self);
    const std::size_t n = size * count;
    t.touch();
    if (t.limits_.maximumResponseBytes > 0 &&
        n > t.limits_.maximumResponseBytes -
                std::min(t.body_.size(), t.limits_.maximumResponseBytes)) {
        t.failure_.responseTooLarge = true;
        return 0; // aborts the transfer before the cap is passed
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    t.body_.insert(t.body_.end(), bytes, bytes + n);
    return n;
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<CurlTransfer*>(self);
    const std::size_t n = size * count;
    t.touch();
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new status line (an interim 1xx, say): only the final response's fields count.
        t.responseHeaders_ = HTTPHeaders();
        return n;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        t.responseHeaders_.add(std::string(trimmedSpaces(line.substr(0, colon))),
                               std::string(trimmedSpaces(line.substr(colon + 1))));
    }
    return n;
}

int CurlTransfer::onProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t,
                             curl_off_t ulNow) {
    auto& t = *static_cast<CurlTransfer*>(self);
    if (dlNow != t.lastDownloaded_ || ulNow != t.lastUploaded_) {
        t.lastDownloaded_ = dlNow;
        t.lastUploaded_ = ulNow;
        t.touch();
    }
    return 0;
}

int CurlTransfer::onConnected(void* self, char* primaryIP, char*, int, int) {
    auto& t = *static_cast<CurlTransfer*>(self);
    t.touch();
    if (t.keyOverPlainHTTP_ && (primaryIP == nullptr || !t.limits_.allowsPlainHTTPKeyTo ||
                                !t.limits_.allowsPlainHTTPKeyTo(primaryIP))) {
        t.failure_.insecureKeyRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

std::chrono::steady_clock::time_point CurlTransfer::idleDeadline() const {
    return lastActivity_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(limits_.timeoutSeconds));
}

void CurlTransfer::fail(std::exception_ptr error) {
    if (done_) {
        return;
    }
    done_ = true;
    auto handler = std::move(onFailure_);
    onSuccess_ = nullptr;
    handler(std::move(error));
}

void CurlTransfer::finish(CURLcode code) {
    if (done_) {
        return;
    }
    if (code != CURLE_OK) {
        failure_.code = code;
        long osErrno = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osErrno);
        failure_.osErrno = osErrno;
        long verify = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_SSL_VERIFYRESULT, &verify);
        failure_.sslVerifyResult = verify;
        fail(std::make_exception_ptr(URLError(urlErrorCode(failure_), errorBuffer_)));
        return;
    }
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    done_ = true;
    auto handler = std::move(onSuccess_);
    onFailure_ = nullptr;
    handler(std::move(body_),
            HTTPURLResponse{request_.url, static_cast<int>(status), std::move(responseHeaders_)});
}

void CurlTransfer::abandon(URLError::Code code) {
    fail(std::make_exception_ptr(URLError(code)));
}

} // namespace orlune
