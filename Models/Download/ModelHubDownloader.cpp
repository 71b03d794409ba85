#include "Models/Download/ModelHubDownloader.hpp"

#include "Core/Net/CurlMultiLoop.hpp"
#include "Models/Cache/ModelCacheError.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"
#include "Models/Cache/ModelFolder.hpp"
#include "Models/Download/FileDownload.hpp"
#include "Models/Download/ModelDownloadError.hpp"
#include "Models/Download/ModelHubListing.hpp"
#include "Models/Download/SecureRedirect.hpp"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace orlune {
namespace {

std::string validatedEndpoint(const std::string& endpoint) {
    const std::optional<URL> url = URL::parse(endpoint);
    if (!url) {
        throw std::invalid_argument("the model hub endpoint is not a URL");
    }
    const URLComponents parts = url->components();
    if (parts.scheme != "https" || !parts.host || parts.host->empty() || parts.user ||
        parts.password || (!parts.path.empty() && parts.path != "/") || parts.query ||
        parts.fragment) {
        throw std::invalid_argument("the model hub endpoint must be an https origin");
    }
    std::string origin = url->string();
    while (origin.ends_with('/')) {
        origin.pop_back();
    }
    return origin;
}

// The download's progress over all its files: by bytes when the listing gave every size, else
// by files done. Fed from the network thread, and between files from the download's task.
class ProgressTally {
public:
    ProgressTally(const std::vector<ModelHubListing::File>& files,
                  ModelRepositoryDownloading::Progress report)
        : report_(std::move(report))
        , count_(files.size()) {
        bySize_ = std::all_of(files.begin(), files.end(),
                              [](const ModelHubListing::File& f) { return f.size.has_value(); });
        for (const auto& file : files) {
            total_ += file.size.value_or(0);
        }
        bySize_ = bySize_ && total_ > 0;
    }

    void received(std::int64_t bytesOfCurrentFile) {
        if (!bySize_) {
            return;
        }
        double fraction = 0;
        {
            const std::lock_guard lock(mutex_);
            fraction =
                static_cast<double>(doneBytes_ + bytesOfCurrentFile) / static_cast<double>(total_);
        }
        send(fraction, false);
    }

    void fileDone(std::int64_t size) {
        double fraction = 0;
        {
            const std::lock_guard lock(mutex_);
            doneBytes_ += size;
            ++doneFiles_;
            fraction = bySize_ ? static_cast<double>(doneBytes_) / static_cast<double>(total_)
                               : static_cast<double>(doneFiles_) / static_cast<double>(count_);
        }
        send(fraction, true);
    }

private:
    // Reports steps of at least a thousandth, and every file boundary.
    void send(double fraction, bool always) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        {
            const std::lock_guard lock(mutex_);
            if (!always && fraction - last_ < 0.001) {
                return;
            }
            if (fraction < last_) {
                return;
            }
            last_ = fraction;
        }
        if (report_) {
            report_(fraction);
        }
    }

    ModelRepositoryDownloading::Progress report_;
    std::size_t count_;
    bool bySize_ = false;
    std::int64_t total_ = 0;
    std::mutex mutex_;
    std::int64_t doneBytes_ = 0;
    std::size_t doneFiles_ = 0;
    double last_ = 0;
};

} // namespace

ModelHubDownloader::ModelHubDownloader(ModelCacheLayout layout, Configuration configuration)
    : layout_(std::move(layout))
    , configuration_(std::move(configuration))
    , endpoint_(validatedEndpoint(configuration_.endpoint)) {
    PrivateHTTPTransport::Configuration transport;
    transport.timeoutIntervalForRequest = configuration_.timeoutSeconds;
    transport.maximumResponseBytes = maximumListingBytes;
    transport.loopbackCertificateAuthorityPEM = configuration_.loopbackCertificateAuthorityPEM;
    transport_ = std::make_shared<PrivateHTTPTransport>(transport);
    loop_ = std::make_shared<CurlMultiLoop>();
}

ModelHubDownloader::~ModelHubDownloader() {
    loop_->shutdown();
}

std::optional<RewriteModelExport> ModelHubDownloader::exportOf(std::string_view repoID) const {
    return RewriteModelExport::find(configuration_.exports, repoID);
}

Task<void> ModelHubDownloader::download(std::string repoID, Progress onProgress) {
    return run(shared_from_this(), std::move(repoID), std::move(onProgress));
}

Task<std::string> ModelHubDownloader::fetchListing(std::shared_ptr<ModelHubDownloader> self,
                                                   URL url) {
    for (int hops = 0;; ++hops) {
        URLRequest request(url);
        request.setValue("application/json", "Accept");
        HTTPTransport::Result result = co_await self->transport_->data(request);
        if (result.response.statusCode == 200) {
            co_return std::string(result.body.begin(), result.body.end());
        }
        const std::optional<URL> next = SecureRedirect::target(url, result.response);
        if (!next) {
            throw ModelDownloadError::httpStatus(result.response.statusCode);
        }
        if (hops >= SecureRedirect::maximumHops) {
            throw ModelDownloadError::tooManyRedirects();
        }
        url = *next;
    }
}

Task<void> ModelHubDownloader::run(std::shared_ptr<ModelHubDownloader> self, std::string repoID,
                                   Progress onProgress) {
    // Nothing is sent for an id outside the catalogue, nor for one without a pinned export.
    const std::optional<RewriteModelExport> source = self->exportOf(repoID);
    if (!self->layout_.folder(repoID) || !source ||
        !ModelFolder::isPlainFileName(source->fileName)) {
        throw ModelCacheError::notInCatalogue();
    }
    const std::optional<URL> listingURL = URL::parse(
        self->endpoint_ + "/api/models/" + source->sourceRepoID + "/revision/main?blobs=true");
    if (!listingURL) {
        throw ModelCacheError::notInCatalogue();
    }
    const std::string listingText = co_await fetchListing(self, *listingURL);
    const ModelHubListing listing = ModelHubListing::parse(listingText);
    const auto listed = std::find_if(
        listing.files.begin(), listing.files.end(),
        [&source](const ModelHubListing::File& f) { return f.name == source->fileName; });
    if (listed == listing.files.end()) {
        throw ModelDownloadError::noModelFiles();
    }
    // The pin is the program's word, the listing the hub's: when they differ, the hub holds
    // another file now, which is not fetched at all.
    if ((listed->size && *listed->size != source->size) ||
        (listed->sha256 && source->sha256 && *listed->sha256 != *source->sha256) ||
        source->size > FileDownload::largestFileBytes) {
        throw ModelDownloadError::exportChanged(source->fileName);
    }
    const std::optional<std::string> expectedDigest =
        source->sha256 ? source->sha256 : listed->sha256;
    const std::vector<ModelHubListing::File> files = {
        {source->fileName, source->size, expectedDigest}};

    const ModelFolder folder = ModelFolder::create(self->layout_, repoID);
    // The old record goes first: a download that stops half-way leaves a folder no load trusts.
    ::unlinkat(folder.descriptor(), std::string(ModelDownloadRecord::fileName).c_str(), 0);

    auto tally = std::make_shared<ProgressTally>(files, std::move(onProgress));
    const FileDownload::Connection connection{self->loop_, self->configuration_.timeoutSeconds,
                                              self->configuration_.loopbackCertificateAuthorityPEM};
    const FileDownload::Progress fileProgress = [tally](std::int64_t received) {
        tally->received(received);
    };
    ModelDownloadRecord record{repoID, listing.revision, {}};
    for (const ModelHubListing::File& file : files) {
        const std::optional<URL> url = URL::parse(self->endpoint_ + "/" + source->sourceRepoID +
                                                  "/resolve/" + listing.revision + "/" + file.name);
        if (!url) {
            throw ModelDownloadError::unreadableListing();
        }
        FileDownload::Request request{*url, file.name, file.size, file.sha256};
        const FileDownload::Result result =
            co_await FileDownload::run(connection, folder, std::move(request), fileProgress);
        record.files.push_back({file.name, result.size, result.sha256, listed->sha256.has_value()});
        tally->fileDone(result.size);
    }
    record.write(folder);
}

} // namespace orlune
