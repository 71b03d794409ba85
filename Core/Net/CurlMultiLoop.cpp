/*
 * Runs libcurl transfers on a single background thread. Callers only queue ids and transfers under
 * a mutex and wake the thread; each pass of the loop takes those queues, lets libcurl work,
 * reports finished transfers, ends idle ones and then sleeps in the poll. The maps of running
 * transfers need no lock because only that thread touches them. Shutdown sets a flag under the
 * same mutex, and the loop then cancels whatever is queued or running before it exits.
 */
#include "Core/Net/CurlMultiLoop.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace orlune {

CurlMultiLoop::CurlMultiLoop()
    : multi_(curl_multi_init()) {
    if (!multi_) {
        throw std::runtime_error("libcurl could not create a multi handle");
    }
    // Started last, when the multi handle is known to exist and every other member the thread
    // reads is initialised.
    thread_ = std::thread([this] { run(); });
}

CurlMultiLoop::~CurlMultiLoop() {
    shutdown();
}

std::uint64_t CurlMultiLoop::add(std::shared_ptr<CurlTransfer> transfer) {
    std::uint64_t id = 0;
    {
        const std::lock_guard guard(mutex_);
        id = nextID_++;
        if (!stopping_) {
            toAdd_.emplace_back(id, std::move(transfer));
            transfer = nullptr;
        }
    }
    // Still set only if the loop was stopping. The failure handler runs here on the caller's
    // thread, with the mutex released so that it may call add or cancel itself.
    if (transfer) {
        transfer->abandon(URLError::Code::cancelled);
        return id;
    }
    // libcurl remembers a wake-up sent while nobody polls, so a command queued just after
    // takeCommands still cuts the next poll short.
    curl_multi_wakeup(multi_.get());
    return id;
}

void CurlMultiLoop::cancel(std::uint64_t id) {
    {
        const std::lock_guard guard(mutex_);
        if (stopping_) {
            return;
        }
        toCancel_.push_back(id);
    }
    curl_multi_wakeup(multi_.get());
}

void CurlMultiLoop::shutdown() {
    {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_.get());
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CurlMultiLoop::run() {
    for (;;) {
        takeCommands();
        {
            const std::lock_guard guard(mutex_);
            if (stopping_) {
                break;
            }
        }
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        // Before the idle check, so a transfer that completed in this pass is not reported as
        // timed out.
        collectFinished();
        expireIdle();
        curl_multi_poll(multi_.get(), nullptr, 0, pollTimeoutMs(), nullptr);
    }
    // Whatever is left ends as cancelled, the way an invalidated session ends its tasks.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<CurlTransfer>>> pending;
    {
        // No add can follow this swap, since add stops queueing once stopping_ is set.
        const std::lock_guard guard(mutex_);
        pending.swap(toAdd_);
        toCancel_.clear();
    }
    for (auto& [id, transfer] : pending) {
        transfer->abandon(URLError::Code::cancelled);
    }
    while (!active_.empty()) {
        end(active_.begin()->first, URLError::Code::cancelled);
    }
}

void CurlMultiLoop::takeCommands() {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<CurlTransfer>>> adds;
    std::vector<std::uint64_t> cancels;
    {
        const std::lock_guard guard(mutex_);
        adds.swap(toAdd_);
        cancels.swap(toCancel_);
    }
    for (auto& [id, transfer] : adds) {
        // Added and cancelled within one batch: it never reaches libcurl, and the later end() for
        // its id finds nothing.
        if (std::find(cancels.begin(), cancels.end(), id) != cancels.end()) {
            transfer->abandon(URLError::Code::cancelled);
            continue;
        }
        if (curl_multi_add_handle(multi_.get(), transfer->easy()) != CURLM_OK) {
            transfer->abandon(URLError::Code::unknown);
            continue;
        }
        ids_.emplace(transfer->easy(), id);
        active_.emplace(id, std::move(transfer));
    }
    for (const auto id : cancels) {
        end(id, URLError::Code::cancelled);
    }
}

void CurlMultiLoop::collectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        const auto found = ids_.find(message->easy_handle);
        if (found == ids_.end()) {
            continue;
        }
        const auto id = found->second;
        // Copied now because removing the handle below invalidates the message.
        const CURLcode result = message->data.result;
        auto transfer = active_.at(id);
        curl_multi_remove_handle(multi_.get(), transfer->easy());
        ids_.erase(found);
        active_.erase(id);
        transfer->finish(result);
    }
}

void CurlMultiLoop::expireIdle() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::uint64_t> expired;
    for (const auto& [id, transfer] : active_) {
        if (transfer->idleDeadline() <= now) {
            expired.push_back(id);
        }
    }
    // A separate pass, since end() erases from the map walked above.
    for (const auto id : expired) {
        end(id, URLError::Code::timedOut);
    }
}

int CurlMultiLoop::pollTimeoutMs() const {
    using namespace std::chrono;
    if (active_.empty()) {
        // Nothing to time out: sleep until a command's wake-up, never periodically.
        return std::numeric_limits<int>::max();
    }
    auto wait = milliseconds(1000);
    const auto now = steady_clock::now();
    for (const auto& [id, transfer] : active_) {
        // Rounded up so the poll does not wake just before the deadline: 0.4 ms left waits 1 ms,
        // 2.3 ms waits 3, and 5 s is held to the 1000 ms ceiling.
        const auto left = ceil<milliseconds>(transfer->idleDeadline() - now);
        wait = std::min(wait, std::max(left, milliseconds(1)));
    }
    return static_cast<int>(wait.count());
}

void CurlMultiLoop::end(std::uint64_t id, URLError::Code code) {
    const auto found = active_.find(id);
    if (found == active_.end()) {
        return;
    }
    // This copy keeps the transfer alive once the map entry is gone.
    auto transfer = found->second;
    curl_multi_remove_handle(multi_.get(), transfer->easy());
    ids_.erase(transfer->easy());
    active_.erase(found);
    transfer->abandon(code);
}

} // namespace orlune
