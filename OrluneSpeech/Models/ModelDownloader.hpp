#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Errors/LocalizedError.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// Fetches model files over libcurl, apart from the private transport: plain GETs over https
// only, redirects followed by hand and only to https, the body written straight to a new file
// in pieces of 1 MiB (never held whole) and renamed into place, progress after every piece,
// cancellable. It adds no header, keeps no cookies, reads no netrc and retries nothing. Each
// download blocks one of the downloader's own threads; the awaiting task is free meanwhile.
// Thread-safe.
class ModelDownloader {
public:
    static constexpr std::size_t kPieceBytes = 1'048'576;

    struct Options {
        // The longest wait for a connection.
        double connectTimeoutSeconds = 30;
        // A transfer that receives nothing for this long fails as timed out.
        double stallTimeoutSeconds = 60;
        int maximumRedirects = 10;
        // For the loopback tests only, and set by nothing else: plain http is accepted too, to
        // the literal address 127.0.0.1 and nowhere else (the first URL and every redirect).
        bool allowLoopbackPlainHTTPForTesting = false;
    };

    struct Request {
        std::string url;
        // Written as a new file (0600) beside it once the 200 answer arrives, and renamed over
        // it when complete: a link or another name of a file in its place is replaced, never
        // written through.
        std::filesystem::path destination;
        // The exact size the file must have: a byte more fails at once, fewer fail at the end.
        std::int64_t expectedBytes = 0;
        // The bytes received so far, after every piece written and once more at the end; on the
        // downloader's thread.
        std::function<void(std::int64_t received)> onProgress;
        // For a file whose size is not known beforehand: the exact size is the one the host
        // states (X-Linked-Size on the way, else the final answer's Content-Length), and
        // expectedBytes is only the most it may be. A host that states no size, or more than
        // that, is refused before anything is written (incomplete, tooLarge).
        bool sizeFromHost = false;
    };

    // What the host said of the file besides its bytes.
    struct Result {
        // The file's size: expectedBytes, or the size the host stated.
        std::int64_t bytes = 0;
        // The file's SHA-256 as the host reports it: the first X-Linked-Etag of any answer on
        // the way (redirects included), else the first ETag, when the value (quotes and a weak
        // marker removed) is 64 hexadecimal digits; lower-cased. None when the host reports none.
        std::optional<std::string> sha256;
        // The repository commit the host resolved (X-Repo-Commit, 40 hexadecimal digits).
        std::optional<std::string> revision;
    };

    // The downloader's own refusals; transport failures are URLError, a file that cannot be
    // written is std::filesystem::filesystem_error, a cancelled download Cancelled.
    class Failure : public std::exception, public LocalizedError {
    public:
        enum class Kind { badStatus, tooLarge, incomplete, insecureURL, tooManyRedirects };
        Failure(Kind kind, std::string detail, int status = 0);
        Kind kind() const { return kind_; }
        // The HTTP status of badStatus.
        int status() const { return status_; }
        const char* what() const noexcept override { return text_.c_str(); }
        std::optional<std::string> errorDescription() const override { return text_; }

    private:
        Kind kind_;
        int status_;
        std::string text_;
    };

    ModelDownloader();
    explicit ModelDownloader(Options options);
    // Cancels the downloads still running and waits for them (each stops within about a
    // second).
    ~ModelDownloader();
    ModelDownloader(const ModelDownloader&) = delete;
    ModelDownloader& operator=(const ModelDownloader&) = delete;

    // Downloads `request.url` to `request.destination`. Throws Failure: badStatus for a final
    // answer other than 200, tooLarge, incomplete, insecureURL for a URL (or redirect) that is
    // not https, tooManyRedirects. Cancelling the awaiting task aborts the transfer and throws
    // Cancelled. A download that does not complete leaves the destination as it was and removes
    // its new file. The downloader must outlive the returned task.
    Task<Result> download(Request request);

    const Options& options() const { return options_; }

private:
    struct Transfer;
    struct Running;
    static Task<Result> run(ThreadPool& workers, std::shared_ptr<Running> running, Options options,
                            Request request);

    Options options_;
    std::shared_ptr<Running> running_;
    // Last: its threads stop before anything they use goes.
    ThreadPool workers_{2};
};

} // namespace orlune
