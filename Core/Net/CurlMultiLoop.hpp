#pragma once

#include "Core/Base/CHandle.hpp"
#include "Core/Net/CurlTransfer.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orlune {

// One libcurl multi handle driven by one network thread, from construction until shutdown().
// Transfers are added and cancelled from any thread; each one's completion handler runs on the
// network thread, once: finished by libcurl, timed out for lack of progress, cancelled, or
// cancelled by shutdown.
class CurlMultiLoop {
public:
    CurlMultiLoop();
    // Shuts down (see shutdown()).
    ~CurlMultiLoop();
    CurlMultiLoop(const CurlMultiLoop&) = delete;
    CurlMultiLoop& operator=(const CurlMultiLoop&) = delete;

    // Starts `transfer` and returns its id. After shutdown the transfer is cancelled at once.
    std::uint64_t add(std::shared_ptr<CurlTransfer> transfer);
    // Aborts the transfer with that id, which then fails as cancelled; nothing when it already
    // ended. Idempotent.
    void cancel(std::uint64_t id);
    // Cancels every transfer and joins the network thread. Idempotent; not from the network
    // thread itself.
    void shutdown();

private:
    void run();
    void takeCommands();
    void collectFinished();
    void expireIdle();
    int pollTimeoutMs() const;
    void end(std::uint64_t id, URLError::Code code);

    CHandle<CURLM, curl_multi_cleanup> multi_;

    std::mutex mutex_;
    std::uint64_t nextID_ = 1;
    bool stopping_ = false;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<CurlTransfer>>> toAdd_;
    std::vector<std::uint64_t> toCancel_;

    // Network thread only.
    std::map<std::uint64_t, std::shared_ptr<CurlTransfer>> active_;
    std::map<CURL*, std::uint64_t> ids_;

    std::thread thread_;
};

} // namespace orlune
