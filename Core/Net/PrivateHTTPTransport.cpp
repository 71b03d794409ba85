#include "Core/Net/PrivateHTTPTransport.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Net/CurlMultiLoop.hpp"

namespace orlune {

PrivateHTTPTransport::PrivateHTTPTransport(Configuration configuration)
    : configuration_(configuration)
    , loop_(std::make_shared<CurlMultiLoop>()) {}

PrivateHTTPTransport::~PrivateHTTPTransport() {
    loop_->shutdown();
}

Task<HTTPTransport::Result> PrivateHTTPTransport::data(URLRequest request) {
    return send(loop_, configuration_, std::move(request));
}

Task<HTTPTransport::Result> PrivateHTTPTransport::send(std::shared_ptr<CurlMultiLoop> loop,
                                                       Configuration configuration,
                                                       URLRequest request) {
    checkCancellation();
    CompletionSource<Result> source;
    const CurlTransfer::Limits limits{
        request.timeoutInterval.value_or(configuration.timeoutIntervalForRequest),
        configuration.maximumResponseBytes, configuration.allowsPlainHTTPKeyTo,
        configuration.loopbackCertificateAuthorityPEM};
    auto transfer = std::make_shared<CurlTransfer>(
        std::move(request), limits,
        [source](CurlTransfer::Body body, HTTPURLResponse response) {
            source.resolve(Result{std::move(body), std::move(response)});
        },
        [source](std::exception_ptr error) { source.fail(std::move(error)); });
    const auto id = loop->add(std::move(transfer));
    source.onCancel([weak = std::weak_ptr<CurlMultiLoop>(loop), id] {
        if (const auto l = weak.lock()) {
            l->cancel(id);
        }
    });
    co_return co_await source.completion();
}

} // namespace orlune
