#include "Core/Net/NetworkMonitorCost.hpp"
#include "Core/Net/NetworkMonitorReachability.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// GIO's plain backend: a network that is always there and never metered, whatever the machine
// running the tests is connected to, so no state change can arrive during a test.
class HermeticNetworkMonitor : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("GIO_USE_NETWORK_MONITOR", "base", 1); }
};
const auto* const kHermetic = ::testing::AddGlobalTestEnvironment(new HermeticNetworkMonitor);

// Collects the callbacks of one observer, with the thread each ran on.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> values;
    std::vector<std::thread::id> threads;
    std::vector<std::string> threadNames;

    std::function<void(bool)> callback() {
        return [this](bool reachable) {
            const std::lock_guard g(mutex);
            values.push_back(reachable);
            threads.push_back(std::this_thread::get_id());
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadNames.emplace_back(name);
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock l(mutex);
        return changed.wait_for(l, limit, [&] { return values.size() >= count; });
    }
    std::size_t count() {
        const std::lock_guard g(mutex);
        return values.size();
    }
};

TEST(NetworkMonitorReachability, DeliversTheFirstStateOnceOnItsOwnThread) {
    Recorder recorder;
    NetworkMonitorReachability reachability;
    reachability.start(recorder.callback());
    ASSERT_TRUE(recorder.waitFor(1));
    // The plain backend never changes, so the first state comes alone.
    std::this_thread::sleep_for(100ms);
    reachability.stop();
    const std::lock_guard g(recorder.mutex);
    EXPECT_EQ(recorder.values, std::vector<bool>{true});
    EXPECT_NE(recorder.threads.front(), std::this_thread::get_id());
    EXPECT_EQ(recorder.threadNames.front(),
              std::string(NetworkMonitorReachability::kQueueLabel.substr(0, 15)));
}

TEST(NetworkMonitorReachability, ASecondStartKeepsTheFirstCallback) {
    Recorder first, second;
    NetworkMonitorReachability reachability;
    reachability.start(first.callback());
    reachability.start(second.callback());
    ASSERT_TRUE(first.waitFor(1));
    reachability.stop();
    EXPECT_EQ(second.count(), 0u);

    // After stop, a new start installs its callback and reports afresh.
    reachability.start(second.callback());
    ASSERT_TRUE(second.waitFor(1));
    reachability.stop();
    reachability.stop(); // idempotent
}

TEST(NetworkMonitorReachability, StopsFromInsideItsCallbackAndOnDestruction) {
    auto reachability = std::make_unique<NetworkMonitorReachability>();
    std::atomic<int> calls{0};
    std::atomic<bool> stopped{false};
    reachability->start([&](bool) {
        ++calls;
        reachability->stop();
        stopped = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!stopped && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(calls.load(), 1);

    // Destroyed while started: no callback after the destructor returns.
    auto counter = std::make_shared<std::atomic<int>>(0);
    reachability->start([counter](bool) { ++*counter; });
    reachability.reset();
    const int seen = counter->load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counter->load(), seen);
}

TEST(NetworkMonitorReachability, StartAndStopRightAwayDoNotHang) {
    for (int i = 0; i < 20; ++i) {
        NetworkMonitorReachability reachability;
        reachability.start([](bool) {});
        reachability.stop();
    }
}

TEST(NetworkMonitorCost, AnUnmeteredNetworkIsNotExpensiveAndStopsCleanly) {
    for (int i = 0; i < 5; ++i) {
        const NetworkMonitorCost cost;
        // False before the first update and for the plain backend's unmetered network.
        EXPECT_FALSE(cost.isExpensive());
    }
}

} // namespace
} // namespace orlune
