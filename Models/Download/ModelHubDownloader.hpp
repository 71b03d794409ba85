#pragma once

#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Models/Download/ModelRepositoryDownloading.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

class CurlMultiLoop;

// Fetches rewrite models from the model hub (huggingface.co's interface) over https into the
// model cache, without an access token. A catalogue model comes as its pinned GGUF export
// (RewriteModelExport), one file of another repository:
// 1. GET <endpoint>/api/models/<source repo>/revision/main?blobs=true lists the files of the
//    revision "main" with the commit it points at, their sizes and, for large-file storage,
//    their SHA-256 ("lfs.sha256"); a list that lacks the pinned file, or gives it another size
//    or digest than the pin, is refused before anything else is fetched;
// 2. the file is fetched from <endpoint>/<source repo>/resolve/<commit>/<name>, following
//    redirects to https only, into "<name>.part", checked against the pinned size and digest
//    (the listed digest where none is pinned), and renamed into place;
// 3. the folder's download record is written last, with the file's size and SHA-256, so a
//    later change to it is found before a load.
// Plain http is never used, not even in tests: they reach a TLS server on 127.0.0.1 through
// loopbackCertificateAuthorityPEM. One per process; thread-safe. Make it with std::make_shared.
class ModelHubDownloader final : public ModelRepositoryDownloading,
                                 public std::enable_shared_from_this<ModelHubDownloader> {
public:
    struct Configuration {
        // The hub's https origin, without a path.
        std::string endpoint = "https://huggingface.co";
        // The longest wait for the connection or for more data, in seconds.
        double timeoutSeconds = 60;
        // Tests only, as PrivateHTTPTransport::Configuration: the one authority trusted for
        // https, honoured for IP loopback literals only, so a downloader carrying it reaches no
        // real host. The application never sets it.
        std::optional<std::string> loopbackCertificateAuthorityPEM;
        // What each catalogue model is downloaded as; tests pin small files of their own.
        std::vector<RewriteModelExport> exports = RewriteModelExport::catalogue();
    };

    // The file list of one revision is far smaller.
    static constexpr std::size_t maximumListingBytes = 8u * 1024u * 1024u;

    // Throws std::invalid_argument unless the endpoint is an https origin (no user, password,
    // path, query or fragment).
    ModelHubDownloader(ModelCacheLayout layout, Configuration configuration);
    explicit ModelHubDownloader(ModelCacheLayout layout)
        : ModelHubDownloader(std::move(layout), Configuration{}) {}
    // Ends the downloads still running: they fail as cancelled.
    ~ModelHubDownloader() override;
    ModelHubDownloader(const ModelHubDownloader&) = delete;
    ModelHubDownloader& operator=(const ModelHubDownloader&) = delete;

    const ModelCacheLayout& layout() const override { return layout_; }
    std::optional<RewriteModelExport> exportOf(std::string_view repoID) const override;
    // See ModelRepositoryDownloading. Resumes on the caller's executor; progress comes from the
    // network thread.
    Task<void> download(std::string repoID, Progress onProgress) override;

private:
    static Task<void> run(std::shared_ptr<ModelHubDownloader> self, std::string repoID,
                          Progress onProgress);
    static Task<std::string> fetchListing(std::shared_ptr<ModelHubDownloader> self, URL url);

    ModelCacheLayout layout_;
    Configuration configuration_;
    std::string endpoint_;
    std::shared_ptr<PrivateHTTPTransport> transport_;
    std::shared_ptr<CurlMultiLoop> loop_;
};

} // namespace orlune
