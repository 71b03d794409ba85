#include "Models/Download/FileDownload.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Net/CurlMultiLoop.hpp"
#include "Core/Net/CurlTransfer.hpp"
#include "Core/Net/URLError.hpp"
#include "Models/Download/ModelDownloadError.hpp"
#include "Models/Download/SecureRedirect.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stop_token>
#include <system_error>

namespace orlune {
namespace {

// What a redirect or error page may send; its bytes are dropped.
constexpr std::size_t kLargestDiscardedBody = 1024 * 1024;

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

// The part file of one transfer. Its steps run on the network thread, one at a time, and the
// last of them (finish or discard) before the transfer's completion is reported, so the file is
// in place or gone by the time anyone learns how the transfer ended.
class PartFile {
public:
    PartFile(ModelFolder folder, FileDownload::Request request, FileDownload::Progress progress)
        : folder_(std::move(folder))
        , request_(std::move(request))
        , partName_(request_.name + std::string(FileDownload::partSuffix))
        , progress_(std::move(progress)) {}

    // The final response began: only a 200 answer is the file.
    void head(int statusCode) {
        if (statusCode != 200) {
            return;
        }
        // A part left by an earlier, interrupted download is not ours to continue.
        ::unlinkat(folder_.descriptor(), partName_.c_str(), 0);
        file_ =
            FileDescriptor(::openat(folder_.descriptor(), partName_.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file_.valid()) {
            throw ModelDownloadError::writeFailed(reasonOf(errno));
        }
        created_ = true;
    }

    void body(std::span<const std::uint8_t> bytes) {
        if (!file_.valid()) {
            discarded_ += bytes.size();
            if (discarded_ > kLargestDiscardedBody) {
                throw URLError(URLError::Code::badServerResponse, "an oversized redirect body");
            }
            return;
        }
        received_ += static_cast<std::int64_t>(bytes.size());
        if (request_.expectedSize && received_ > *request_.expectedSize) {
            throw ModelDownloadError::sizeMismatch(request_.name);
        }
        const std::uint8_t* data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const auto written = ::write(file_.get(), data, left);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw ModelDownloadError::writeFailed(reasonOf(errno));
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        hasher_.update(bytes.data(), bytes.size());
        if (progress_) {
            progress_(received_);
        }
    }

    // The transfer answered 200 in full: check, sync and put the file in place.
    FileDownload::Result finish() {
        if (!file_.valid()) {
            throw URLError(URLError::Code::badServerResponse, "no file in the answer");
        }
        if (request_.expectedSize && received_ != *request_.expectedSize) {
            throw ModelDownloadError::sizeMismatch(request_.name);
        }
        std::string digest = hasher_.finalHex();
        if (request_.expectedSha256 && digest != *request_.expectedSha256) {
            throw ModelDownloadError::digestMismatch(request_.name);
        }
        if (::fsync(file_.get()) != 0 || !file_.close()) {
            throw ModelDownloadError::writeFailed(reasonOf(errno));
        }
        if (::renameat(folder_.descriptor(), partName_.c_str(), folder_.descriptor(),
                       request_.name.c_str()) != 0) {
            throw ModelDownloadError::writeFailed(reasonOf(errno));
        }
        renamed_ = true;
        ::fsync(folder_.descriptor());
        return {received_, std::move(digest)};
    }

    // The transfer ended any other way: nothing of it stays.
    void discard() noexcept {
        file_ = FileDescriptor();
        if (created_ && !renamed_) {
            ::unlinkat(folder_.descriptor(), partName_.c_str(), 0);
        }
    }

private:
    ModelFolder folder_;
    FileDownload::Request request_;
    std::string partName_;
    FileDownload::Progress progress_;
    FileDescriptor file_;
    bool created_ = false;
    bool renamed_ = false;
    std::int64_t received_ = 0;
    std::size_t discarded_ = 0;
    Sha256Hasher hasher_;
};

// How one transfer ended well: the file is in place, or another response (a redirect) came.
struct HopOutcome {
    std::optional<FileDownload::Result> file;
    std::optional<HTTPURLResponse> response;
};

Task<HopOutcome> awaitHop(Completion<HopOutcome> completion) {
    co_return co_await std::move(completion);
}

Task<HopOutcome> transferOnce(FileDownload::Connection connection, ModelFolder folder,
                              FileDownload::Request request, FileDownload::Progress progress,
                              URL url) {
    auto part = std::make_shared<PartFile>(std::move(folder), request, std::move(progress));
    CompletionSource<HopOutcome> source;
    CurlTransfer::Limits limits;
    limits.timeoutSeconds = connection.timeoutSeconds;
    limits.maximumResponseBytes = static_cast<std::size_t>(FileDownload::largestFileBytes);
    limits.loopbackCertificateAuthorityPEM = connection.loopbackCertificateAuthorityPEM;
    limits.onResponseHead = [part](int statusCode, const HTTPHeaders&) { part->head(statusCode); };
    limits.bodySink = [part](std::span<const std::uint8_t> bytes) { part->body(bytes); };
    auto transfer = std::make_shared<CurlTransfer>(
        URLRequest(url), limits,
        [part, source](CurlTransfer::Body, HTTPURLResponse response) {
            if (response.statusCode != 200) {
                part->discard();
                source.resolve(HopOutcome{std::nullopt, std::move(response)});
                return;
            }
            try {
                source.resolve(HopOutcome{part->finish(), std::nullopt});
            } catch (...) {
                part->discard();
                source.fail(std::current_exception());
            }
        },
        [part, source](std::exception_ptr error) {
            part->discard();
            source.fail(std::move(error));
        });
    const std::uint64_t id = connection.loop->add(std::move(transfer));
    // A cancellation aborts the transfer, and the wait below lasts until the transfer has
    // cleaned up after itself, so no part file outlives this call.
    const std::stop_callback abort(currentStopToken(),
                                   [loop = std::weak_ptr<CurlMultiLoop>(connection.loop), id] {
                                       if (const auto l = loop.lock()) {
                                           l->cancel(id);
                                       }
                                   });
    const Handle<HopOutcome> ended = spawn(currentExecutor(), awaitHop(source.completion()));
    std::optional<HopOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome.emplace(co_await ended);
    } catch (...) {
        failure = std::current_exception();
    }
    if (isCancelled()) {
        throw Cancelled();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*outcome);
}

} // namespace

Task<FileDownload::Result> FileDownload::run(Connection connection, ModelFolder folder,
                                             Request request, Progress onProgress) {
    URL url = request.url;
    for (int hops = 0;; ++hops) {
        HopOutcome outcome = co_await transferOnce(connection, folder, request, onProgress, url);
        if (outcome.file) {
            co_return std::move(*outcome.file);
        }
        const std::optional<URL> next = SecureRedirect::target(url, *outcome.response);
        if (!next) {
            throw ModelDownloadError::httpStatus(outcome.response->statusCode);
        }
        if (hops >= SecureRedirect::maximumHops) {
            throw ModelDownloadError::tooManyRedirects();
        }
        url = *next;
    }
}

} // namespace orlune
