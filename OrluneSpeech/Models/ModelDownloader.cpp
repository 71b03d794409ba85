#include "OrluneSpeech/Models/ModelDownloader.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Base/CHandle.hpp"
#include "Core/Base/FileDescriptor.hpp"
#include "Core/Net/CurlErrorMapping.hpp"
#include "Core/Net/URLError.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Text/CaseMapping.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace orlune {

namespace {

bool isHexOfLength(std::string_view s, std::size_t length) {
    return s.size() == length && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// `"abc…"` or `W/"abc…"` as the bare value.
std::optional<std::string> digestIn(std::string_view value) {
    value = trimmed(value);
    if (value.starts_with("W/")) {
        value.remove_prefix(2);
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    if (!isHexOfLength(value, 64)) {
        return std::nullopt;
    }
    return text::asciiLowercased(value);
}

struct Header {
    std::string name;
    std::string value;
};

// The scheme and host of a URL as libcurl reads it; none when it does not parse.
struct URLParts {
    std::string scheme;
    std::string host;
};

std::optional<URLParts> partsOf(const std::string& url) {
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        return std::nullopt;
    }
    std::optional<URLParts> parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_DISALLOW_USER) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            parts = URLParts{text::asciiLowercased(scheme), text::asciiLowercased(host)};
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(handle);
    return parts;
}

} // namespace

ModelDownloader::Failure::Failure(Kind kind, std::string detail, int status)
    : kind_(kind)
    , status_(status)
    , text_(std::move(detail)) {}

// One download, run on a worker: the answers of every hop, the file and the counts.
struct ModelDownloader::Transfer {
    Options options;
    Request request;
    std::atomic<bool> cancelled{false};

    // The hop being read.
    long status = 0;
    bool interim = false;
    std::vector<Header> headers;
    // Every hop's headers, in order, for the host's report.
    std::vector<Header> allHeaders;

    // The destination's folder and the new file made in it, renamed over the destination once
    // complete; removed on every other end.
    FileDescriptor folder;
    std::optional<TemporaryFile> temporary;
    std::vector<char> piece;
    std::int64_t received = 0;
    // The size the file must have; for sizeFromHost fixed by the final answer's headers.
    std::optional<std::int64_t> size;
    std::exception_ptr failure;

    void fail(std::exception_ptr error) {
        if (!failure) {
            failure = std::move(error);
        }
    }

    void writePiece() {
        if (piece.empty()) {
            return;
        }
        std::size_t done = 0;
        while (done < piece.size()) {
            const ssize_t n =
                ::write(temporary->file.get(), piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw std::filesystem::filesystem_error(
                    "cannot write the model file", request.destination,
                    std::error_code(n < 0 ? errno : EIO, std::generic_category()));
            }
            done += static_cast<std::size_t>(n);
        }
        piece.clear();
    }

    [[noreturn]] void failWrite(const char* what) const {
        throw std::filesystem::filesystem_error(what, request.destination,
                                                std::error_code(errno, std::generic_category()));
    }

    // A new file beside the destination: whatever is at the destination (a link, a file with
    // other names) is replaced by the rename at the end, never written through.
    void openFile() {
        if (temporary) {
            return;
        }
        const std::filesystem::path parent = request.destination.has_parent_path()
                                                 ? request.destination.parent_path()
                                                 : std::filesystem::path(".");
        folder = FileDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid()) {
            failWrite("cannot open the model folder");
        }
        std::error_code error;
        temporary =
            createTemporaryFile(folder.get(), request.destination.filename().string(), error);
        if (!temporary) {
            throw std::filesystem::filesystem_error("cannot create the model file",
                                                    request.destination, error);
        }
        piece.reserve(kPieceBytes);
    }

    // Syncs the complete file and renames it over the destination.
    void putInPlace() {
        if (::fsync(temporary->file.get()) != 0 || !temporary->file.close()) {
            failWrite("cannot write the model file");
        }
        if (::renameat(folder.get(), temporary->name.c_str(), folder.get(),
                       request.destination.filename().c_str()) != 0) {
            failWrite("cannot put the model file in place");
        }
        temporary.reset();
        ::fsync(folder.get());
    }

    void discardFile() {
        if (temporary) {
            ::unlinkat(folder.get(), temporary->name.c_str(), 0);
            temporary.reset();
        }
    }

    void progress() {
        if (request.onProgress && !cancelled) {
            request.onProgress(received);
        }
    }

    static std::optional<std::int64_t> byteCount(std::string_view value) {
        value = trimmed(value);
        std::int64_t count = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        if (error != std::errc() || end != value.data() + value.size() || count < 0) {
            return std::nullopt;
        }
        return count;
    }

    // The size the file must have, decided once the final answer's headers are in.
    std::int64_t decideSize() {
        if (size) {
            return *size;
        }
        if (!request.sizeFromHost) {
            size = request.expectedBytes;
            return *size;
        }
        std::optional<std::int64_t> stated;
        for (const Header& h : allHeaders) {
            if (h.name == "x-linked-size" && !stated) {
                stated = byteCount(h.value);
            }
        }
        for (const Header& h : headers) {
            if (h.name == "content-length" && !stated) {
                stated = byteCount(h.value);
            }
        }
        if (!stated) {
            throw Failure(Failure::Kind::incomplete, "the model host did not state the size");
        }
        if (*stated > request.expectedBytes) {
            throw Failure(Failure::Kind::tooLarge,
                          "the model host announced " + std::to_string(*stated) +
                              " bytes, more than " + std::to_string(request.expectedBytes));
        }
        size = stated;
        return *size;
    }

    std::size_t body(const char* data, std::size_t n) {
        if (status >= 300 && status < 400) {
            return n; // a redirect's own body is not the file
        }
        if (status != 200) {
            throw Failure(Failure::Kind::badStatus,
                          "the model host answered " + std::to_string(status),
                          static_cast<int>(status));
        }
        const std::int64_t expected = decideSize();
        openFile();
        for (std::size_t i = 0; i < n;) {
            if (received >= expected) {
                throw Failure(Failure::Kind::tooLarge, "the model host sent more than " +
                                                           std::to_string(expected) + " bytes");
            }
            const std::size_t room = std::min<std::size_t>(kPieceBytes - piece.size(), n - i);
            const std::size_t take =
                std::min<std::size_t>(room, static_cast<std::size_t>(expected - received));
            piece.insert(piece.end(), data + i, data + i + take);
            received += static_cast<std::int64_t>(take);
            i += take;
            if (piece.size() == kPieceBytes) {
                if (cancelled) {
                    throw Cancelled();
                }
                writePiece();
                progress();
            }
        }
        return n;
    }

    void headerLine(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            headers.clear();
            const auto space = line.find(' ');
            status = space == std::string_view::npos
                         ? 0
                         : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
            interim = status >= 100 && status < 200;
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || interim) {
            return;
        }
        Header header{text::asciiLowercased(trimmed(line.substr(0, colon))),
                      std::string(trimmed(line.substr(colon + 1)))};
        headers.push_back(header);
        allHeaders.push_back(std::move(header));
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        try {
            return t.body(data, size * count);
        } catch (...) {
            t.fail(std::current_exception());
            return 0;
        }
    }
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        t.headerLine(std::string_view(data, size * count));
        return size * count;
    }
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->cancelled ? 1 : 0;
    }

    bool allowed(const std::string& url) const {
        const auto parts = partsOf(url);
        if (!parts) {
            return false;
        }
        return parts->scheme == "https" || (options.allowLoopbackPlainHTTPForTesting &&
                                            parts->scheme == "http" && parts->host == "127.0.0.1");
    }

    // One request; its answer's status and, for a redirect, where it points.
    std::optional<std::string> hop(const std::string& url) {
        CHandle<CURL, curl_easy_cleanup> easy(curl_easy_init());
        if (!easy) {
            throw URLError(URLError::Code::unknown, "the HTTP client could not start");
        }
        CURL* e = easy.get();
        const bool plain = options.allowLoopbackPlainHTTPForTesting;
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, plain ? "http,https" : "https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        if (plain && partsOf(url)->scheme == "http") {
            curl_easy_setopt(e, CURLOPT_PROXY, "");
        }
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::ceil(options.connectTimeoutSeconds * 1000)));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(std::max(1.0, std::ceil(options.stallTimeoutSeconds))));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(this));
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(this));
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, static_cast<void*>(this));

        status = 0;
        headers.clear();
        const CURLcode code = curl_easy_perform(e);
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (cancelled) {
            throw Cancelled();
        }
        if (code != CURLE_OK) {
            CurlFailure reported;
            reported.code = code;
            curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &reported.osErrno);
            curl_easy_getinfo(e, CURLINFO_SSL_VERIFYRESULT, &reported.sslVerifyResult);
            throw URLError(urlErrorCode(reported), curl_easy_strerror(code));
        }
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) {
            char* location = nullptr;
            curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
            if (location != nullptr) {
                return std::string(location);
            }
        }
        return std::nullopt;
    }

    Result perform() {
        try {
            return performOnce();
        } catch (...) {
            discardFile();
            throw;
        }
    }

    Result performOnce() {
        std::string url = request.url;
        for (int hops = 0;; ++hops) {
            if (!allowed(url)) {
                throw Failure(Failure::Kind::insecureURL, "model downloads use https only");
            }
            const std::optional<std::string> next = hop(url);
            if (!next) {
                break;
            }
            if (hops >= options.maximumRedirects) {
                throw Failure(Failure::Kind::tooManyRedirects, "too many redirects");
            }
            url = *next;
        }
        if (status != 200) {
            throw Failure(Failure::Kind::badStatus,
                          "the model host answered " + std::to_string(status),
                          static_cast<int>(status));
        }
        const std::int64_t expected = decideSize();
        openFile();
        writePiece();
        if (received != expected) {
            throw Failure(Failure::Kind::incomplete, "the model host sent " +
                                                         std::to_string(received) + " of " +
                                                         std::to_string(expected) + " bytes");
        }
        putInPlace();
        progress();
        Result result;
        result.bytes = received;
        for (const Header& h : allHeaders) {
            if (h.name == "x-linked-etag" && !result.sha256) {
                result.sha256 = digestIn(h.value);
            }
        }
        for (const Header& h : allHeaders) {
            if (h.name == "etag" && !result.sha256) {
                result.sha256 = digestIn(h.value);
            }
            if (h.name == "x-repo-commit" && !result.revision && isHexOfLength(h.value, 40)) {
                result.revision = text::asciiLowercased(h.value);
            }
        }
        return result;
    }
};

// The downloads under way, so that the destructor can stop them.
struct ModelDownloader::Running {
    std::mutex lock;
    std::set<std::shared_ptr<Transfer>> transfers;
};

ModelDownloader::ModelDownloader()
    : ModelDownloader(Options{}) {}

ModelDownloader::ModelDownloader(Options options)
    : options_(options)
    , running_(std::make_shared<Running>()) {}

ModelDownloader::~ModelDownloader() {
    std::lock_guard lock(running_->lock);
    for (const auto& transfer : running_->transfers) {
        transfer->cancelled = true;
    }
}

Task<ModelDownloader::Result> ModelDownloader::download(Request request) {
    return run(workers_, running_, options_, std::move(request));
}

Task<ModelDownloader::Result> ModelDownloader::run(ThreadPool& workers,
                                                   std::shared_ptr<Running> running,
                                                   Options options, Request request) {
    checkCancellation();
    auto transfer = std::make_shared<Transfer>();
    transfer->options = options;
    transfer->request = std::move(request);
    {
        std::lock_guard lock(running->lock);
        running->transfers.insert(transfer);
    }
    CompletionSource<Result> source;
    source.onCancel([transfer] { transfer->cancelled = true; });
    workers.post([transfer, running, source] {
        try {
            source.resolve(transfer->perform());
        } catch (...) {
            source.fail(std::current_exception());
        }
        std::lock_guard lock(running->lock);
        running->transfers.erase(transfer);
    });
    co_return co_await source.completion();
}

} // namespace orlune
