#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Net/URL.hpp"
#include "Models/Cache/ModelFolder.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

class CurlMultiLoop;

// One file fetched over https into a model folder. The bytes go to "<name>.part" (created anew,
// 0600, never through a link) while they arrive, hashed on the way; only a complete answer of
// the expected size and digest is synced and renamed to `name`, and anything else removes the
// part file before the download ends. Redirects are followed, to https only
// (SecureRedirect), at most SecureRedirect::maximumHops times.
struct FileDownload {
    FileDownload() = delete;

    // The connection every file of one download shares.
    struct Connection {
        std::shared_ptr<CurlMultiLoop> loop;
        // The longest wait for the connection or for more data, in seconds.
        double timeoutSeconds = 60;
        // Tests only, as PrivateHTTPTransport::Configuration: the one authority trusted for
        // https, honoured for IP loopback literals only.
        std::optional<std::string> loopbackCertificateAuthorityPEM;
    };

    struct Request {
        URL url;
        // A plain file name (ModelFolder::isPlainFileName).
        std::string name;
        // What the file must be; unchecked when absent.
        std::optional<std::int64_t> expectedSize;
        std::optional<std::string> expectedSha256;
    };

    struct Result {
        std::int64_t size = 0;
        // Of the bytes received, in sha256Hex's form.
        std::string sha256;

        bool operator==(const Result&) const = default;
    };

    // The bytes of this file received so far; called on the network thread.
    using Progress = std::function<void(std::int64_t bytesReceived)>;

    static constexpr std::string_view partSuffix = ".part";
    // No model file is larger; an answer that runs past it is cut off.
    static constexpr std::int64_t largestFileBytes = 64LL * 1024 * 1024 * 1024;

    // Resolves once the file is in place. Throws ModelDownloadError (httpStatus for an answer
    // that is neither 200 nor a redirect, insecureRedirect, tooManyRedirects, sizeMismatch,
    // digestMismatch, writeFailed), URLError from the transfer, or Cancelled; in every case the
    // transfer has ended and its part file is gone when the error arrives.
    static Task<Result> run(Connection connection, ModelFolder folder, Request request,
                            Progress onProgress);
};

} // namespace orlune
