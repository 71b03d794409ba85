#include "Core/Net/CurlTransfer.hpp"

#include "Core/Net/OnlineEndpoint.hpp"
#include "Core/Text/CaseMapping.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orlune {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The letters and digits of a name, lower-cased, after its %-escapes are decoded: the form a
// server may read it in, whatever the spelling ("k%65y", "Api_Key", "AuthToken").
std::string keyNameLetters(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '%' && i + 2 < name.size() && hexValue(name[i + 1]) >= 0 &&
            hexValue(name[i + 2]) >= 0) {
            c = static_cast<char>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
            i += 2;
        }
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(c);
        }
    }
    return out;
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

// The wait in seconds that a request asked for, made safe to convert: nothing sensible means
// the default, anything huge (infinity included) the longest wait.
double usableTimeout(double seconds) {
    if (std::isnan(seconds) || seconds <= 0) {
        return 60.0;
    }
    return std::min(seconds, CurlTransfer::longestTimeoutSeconds);
}

bool isBlankLine(std::string_view line) {
    return line == "\r\n" || line == "\n";
}

// "HTTP/1.1 103 Early Hints": an interim response, after which another status line follows.
bool isInterimStatusLine(std::string_view line) {
    const auto space = line.find(' ');
    return space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
}

// "127.0.0.1" (any of 127/8) or "[::1]": an address, not a name a resolver could send
// elsewhere.
bool isLoopbackLiteral(std::string_view host) {
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        in6_addr v6{};
        const std::string inner = text.substr(1, text.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

} // namespace

bool CurlTransfer::looksLikeKeyName(std::string_view name) {
    const std::string letters = keyNameLetters(name);
    for (const std::string_view credential : {"auth", "key", "token", "secret", "passw",
                                              "credential", "cookie", "session", "signature"}) {
        if (letters.find(credential) != std::string::npos) {
            return true;
        }
    }
    return false;
}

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
    // Servers split parameters at "&" and some at ";" too.
    std::string_view rest = *query;
    while (!rest.empty()) {
        const auto end = rest.find_first_of("&;");
        const auto pair = rest.substr(0, end);
        if (looksLikeKeyName(pair.substr(0, pair.find('=')))) {
            return true;
        }
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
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
    const std::string scheme = text::asciiLowercased(parts.scheme.value_or(""));
    if (scheme != "http" && scheme != "https") {
        throw URLError(URLError::Code::unsupportedURL);
    }
    if (!isToken(request_.httpMethod)) {
        throw URLError(URLError::Code::badURL, "invalid HTTP method");
    }
    plainHTTP_ = scheme == "http";
    // A body is dictated text, a recording or a prompt: it gets the same rule as a key, so an
    // endpoint allowed over plain http for the local network (a dotless name, a ".local" name)
    // that resolves elsewhere receives neither.
    keyOverPlainHTTP_ = plainHTTP_ && (carriesKey(request_) || !request_.httpBody.empty());

    setURL();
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
    if (!plainHTTP_ && limits_.loopbackCertificateAuthorityPEM) {
        trustOnlyLoopbackAuthority(parts);
    }

    // Time-outs: libcurl has none by default. The idle rule is enforced by the loop as well, to
    // the millisecond; libcurl's low-speed check is the backstop.
    const double timeout = usableTimeout(limits_.timeoutSeconds);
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

void CurlTransfer::trustOnlyLoopbackAuthority(const URLComponents& parts) {
    if (!isLoopbackLiteral(parts.host.value_or(""))) {
        throw URLError(URLError::Code::unsupportedURL,
                       "a test certificate authority is only for loopback addresses");
    }
    CURL* easy = easy_.get();
    const std::string& pem = *limits_.loopbackCertificateAuthorityPEM;
    curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
    setOption(easy, CURLOPT_CAINFO_BLOB, &blob);
    // Nothing else: neither the system's bundle nor its folder of authorities.
    setOption(easy, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    setOption(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    setOption(easy, CURLOPT_PROXY, "");
}

void CurlTransfer::setURL() {
    url_.reset(curl_url());
    if (!url_) {
        throw URLError(URLError::Code::unknown, "out of memory");
    }
    // libcurl would send a user name or password from the URL as an Authorization header of its
    // own, past the key guard, and the URL's text (kept in the response, quoted in messages)
    // would hold it. Its own reading of the URL, the one that is sent, must find none.
    const CURLUcode parsed =
        curl_url_set(url_.get(), CURLUPART_URL, request_.url.string().c_str(), CURLU_DISALLOW_USER);
    if (parsed == CURLUE_USER_NOT_ALLOWED) {
        throw URLError(URLError::Code::badURL, "a user name or password in the URL");
    }
    if (parsed != CURLUE_OK) {
        throw URLError(URLError::Code::badURL);
    }
    setOption(easy_.get(), CURLOPT_CURLU, url_.get());
}

template <class R, class Work>
R CurlTransfer::guarded(R abortValue, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        if (!callbackError_) {
            callbackError_ = std::current_exception();
        }
        return abortValue;
    }
}

std::size_t CurlTransfer::onBody(char* data, std::size_t size, std::size_t count,
                                 void* self) noexcept {
    auto& t = *static_cast<CurlTransfer*>(self);
    return t.guarded<std::size_t>(0, [&] { return t.keepBody(data, size * count); });
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count,
                                   void* self) noexcept {
    auto& t = *static_cast<CurlTransfer*>(self);
    return t.guarded<std::size_t>(
        0, [&] { return t.keepHeaderLine(std::string_view(data, size * count)); });
}

int CurlTransfer::onProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t,
                             curl_off_t ulNow) noexcept {
    auto& t = *static_cast<CurlTransfer*>(self);
    if (dlNow != t.lastDownloaded_ || ulNow != t.lastUploaded_) {
        t.lastDownloaded_ = dlNow;
        t.lastUploaded_ = ulNow;
        t.touch();
    }
    return 0;
}

int CurlTransfer::onConnected(void* self, char* primaryIP, char*, int, int) noexcept {
    auto& t = *static_cast<CurlTransfer*>(self);
    return t.guarded<int>(CURL_PREREQFUNC_ABORT, [&] {
        t.touch();
        if (t.keyOverPlainHTTP_ && (primaryIP == nullptr || !t.limits_.allowsPlainHTTPKeyTo ||
                                    !t.limits_.allowsPlainHTTPKeyTo(primaryIP))) {
            t.failure_.insecureKeyRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        t.failure_.requestSent = true;
        return CURL_PREREQFUNC_OK;
    });
}

std::size_t CurlTransfer::keepBody(const char* data, std::size_t n) {
    touch();
    const std::size_t cap = limits_.maximumResponseBytes;
    if (limits_.bodySink) {
        if (cap > 0 && n > cap - std::min(streamedBytes_, cap)) {
            failure_.responseTooLarge = true;
            return 0;
        }
        streamedBytes_ += n;
        limits_.bodySink(std::span(reinterpret_cast<const std::uint8_t*>(data), n));
        return n;
    }
    if (cap > 0 && n > cap - std::min(body_.size(), cap)) {
        failure_.responseTooLarge = true;
        return 0; // aborts the transfer before the cap is passed
    }
    const std::size_t needed = body_.size() + n;
    if (needed > body_.capacity()) {
        // Grow by doubling but never past the cap, and start at the announced length (its bytes
        // arrive in one buffer); the buffer then holds at most the cap, not up to twice it.
        std::size_t next = std::max(needed, body_.capacity() * 2);
        if (!bodyStarted_) {
            curl_off_t announced = -1;
            curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && cap > 0 && static_cast<std::uint64_t>(announced) <= cap) {
                next = std::max(needed, static_cast<std::size_t>(announced));
            }
        }
        if (cap > 0) {
            next = std::min(next, cap);
        }
        body_.reserve(next);
    }
    bodyStarted_ = true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    body_.insert(body_.end(), bytes, bytes + n);
    return n;
}

std::size_t CurlTransfer::keepHeaderLine(std::string_view line) {
    touch();
    // libcurl limits each line, not their number: trailers and interim responses count here.
    headerBytes_ += line.size();
    if (headerBytes_ > maximumHeaderBytes) {
        failure_.headerSectionTooLarge = true;
        return 0;
    }
    if (awaitingStatusLine_) {
        // Interim responses really start over: only the final response's fields count.
        awaitingStatusLine_ = false;
        interimResponse_ = isInterimStatusLine(line);
        responseHeaders_ = HTTPHeaders();
        return line.size();
    }
    if (isBlankLine(line)) {
        awaitingStatusLine_ = interimResponse_;
        const bool headEnded = !headersComplete_ && !interimResponse_;
        headersComplete_ = headersComplete_ || !interimResponse_;
        if (headEnded && limits_.onResponseHead) {
            long status = 0;
            curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
            limits_.onResponseHead(static_cast<int>(status), responseHeaders_);
        }
        return line.size();
    }
    // A field, or after the final response's blank line a trailer; a line that merely looks
    // like a status line is neither and changes nothing.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        responseHeaders_.add(std::string(trimmedSpaces(line.substr(0, colon))),
                             std::string(trimmedSpaces(line.substr(colon + 1))));
    }
    return line.size();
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
    if (callbackError_) {
        fail(callbackError_);
        return;
    }
    if (code == CURLE_OK && !headersComplete_) {
        // The connection closed inside the header section: a truncated response, not a success.
        fail(std::make_exception_ptr(URLError(URLError::Code::networkConnectionLost,
                                              "the response ended inside its header section")));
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
