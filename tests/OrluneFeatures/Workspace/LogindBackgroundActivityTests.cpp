// The download's idle and sleep inhibitor against a stand-in logind on the private session
// bus, and its quiet absence where no logind answers.

#include "Core/Log/LogCapture.hpp"
#include "OrluneFeatures/Workspace/LogindBackgroundActivity.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

// The private bus the test services start (never the user's own session bus).
std::optional<std::string> sessionBus() {
    const char* address = std::getenv("ORLUNE_TEST_DBUS_ADDRESS");
    // An address that is set but empty counts as no bus, just like one that is not set.
    if (address == nullptr || *address == '\0') {
        return std::nullopt;
    }
    return std::string(address);
}

// This has to be a macro, because FAIL and GTEST_SKIP return from the function they stand in;
// inside a helper they would leave only the helper. A missing bus normally skips the test, but
// fails it when ORLUNE_REQUIRE_SERVICES is set, so a run that counts on the services cannot pass
// by skipping.
#define REQUIRE_SESSION_BUS(address)                                                               \
    do {                                                                                           \
        if (!(address)) {                                                                          \
            if (std::getenv("ORLUNE_REQUIRE_SERVICES") != nullptr) {                               \
                FAIL() << "the private D-Bus service is not running";                              \
            }                                                                                      \
            GTEST_SKIP() << "no private D-Bus session bus";                                        \
        }                                                                                          \
    } while (false)

// GDBus checks calls against this description: four strings go in and one descriptor handle comes
// out. The formats used in call() have to match it.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='h' direction='out'/></method></interface></node>";

// Answers Inhibit with the write end of a pipe; the test watches the read end for the close.
class FakeLogind {
public:
    // Connects, registers the object, takes the name and only then starts the thread that answers.
    // The object comes before the name, so a client that finds the name owned also finds the
    // object.
    explicit FakeLogind(const std::string& address) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        // GDBus delivers method calls to the context that is the thread default at registration.
        // Pushing the private one here sends them to thread_, so a test that blocks in start() can
        // still be answered.
        g_main_context_push_thread_default(context_);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeLogind::call, nullptr, nullptr, {}};
        registration_ =
            g_dbus_connection_register_object(connection_, "/org/freedesktop/login1",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // The call waits for the bus to reply, so the request for the name has been dealt with
        // before a test can start an activity.
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4U), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned) {
            g_variant_unref(owned);
        }
        g_main_context_pop_thread_default(context_);
        // A call that arrives before the loop runs waits in the context and is dispatched once it
        // does.
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }
    // The loop is stopped and its thread joined first, so no call() can be using this object while
    // the connection and the descriptors are released.
    ~FakeLogind() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_dbus_connection_unregister_object(connection_, registration_);
        g_object_unref(connection_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        for (int fd : readEnds) {
            ::close(fd);
        }
    }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // Returns a copy made under the lock, because call() appends from the loop's thread.
    std::vector<std::string> whys() {
        const std::lock_guard lock(mutex_);
        return whys_;
    }
    // One entry for each answered Inhibit, in the order of the calls. The descriptors belong to
    // this object, and the destructor closes them.
    std::vector<int> readEnds;

private:
    // Runs on the loop's thread. The method name is not looked at, since the interface offers only
    // Inhibit.
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* fake = static_cast<FakeLogind*>(self);
        const gchar* what = nullptr;
        const gchar* who = nullptr;
        const gchar* why = nullptr;
        const gchar* mode = nullptr;
        // The &s format lends pointers into parameters without copying, so the texts are copied
        // into a std::string below before the call ends.
        g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
        int ends[2];
        if (::pipe(ends) != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.test.Failed", "pipe");
            return;
        }
        {
            const std::lock_guard lock(fake->mutex_);
            fake->whys_.push_back(std::string(what) + "|" + who + "|" + why + "|" + mode);
            fake->readEnds.push_back(ends[0]);
        }
        // The list takes over the write end and closes it when it is freed. Once the reply is
        // sent, the caller holds the only write end left, which is why its close shows up at the
        // read end. The 0 in the reply is the descriptor's index in this list, not its number.
        GUnixFDList* list = g_unix_fd_list_new_from_array(&ends[1], 1);
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0),
                                                                list);
        g_object_unref(list);
    }

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> whys_;
};

// Nothing is ever written to the pipe, so poll wakes only when the last write end closes, and read
// then returns 0 for end of file. Two seconds without that count as not closed.
bool closedByPeer(int readEnd) {
    pollfd watch{readEnd, POLLIN, 0};
    if (::poll(&watch, 1, 2000) <= 0) {
        return false;
    }
    char byte = 0;
    return ::read(readEnd, &byte, 1) == 0;
}

bool stillOpen(int readEnd) {
    pollfd watch{readEnd, POLLIN, 0};
    // A result of 0 means that 50 ms passed with no event, so the write end is still held. A
    // hang-up would be reported even though only POLLIN is asked for.
    return ::poll(&watch, 1, 50) == 0;
}

TEST(LogindBackgroundActivityTests, ADownloadHoldsAnIdleAndSleepInhibitorUntilItEnds) {
    const auto address = sessionBus();
    REQUIRE_SESSION_BUS(address);
    FakeLogind logind(*address);
    LogindBackgroundActivity::Options options;
    options.busAddress = address;
    options.timeoutMilliseconds = 5000;
    const BackgroundActivity activity = LogindBackgroundActivity::make(options);

    const BackgroundActivity::End end = activity.start("nemotron-model-download");
    // The request has been recorded by the time start() returns, so nothing has to wait for it
    // here.
    ASSERT_EQ(logind.whys().size(), 1U);
    // The parts are what, who, why and mode, joined by call(); the name given to start() arrives
    // as the why.
    EXPECT_EQ(logind.whys()[0], "idle:sleep|Orlune Vesk|nemotron-model-download|block");
    const int readEnd = logind.readEnds.at(0);
    EXPECT_TRUE(stillOpen(readEnd));
    end();
    EXPECT_TRUE(closedByPeer(readEnd));
    end(); // a second end changes nothing
}

// This process's open descriptors.
std::size_t openDescriptors() {
    // Reading the directory opens a descriptor that is counted too. Each count includes it, so
    // comparisons between counts still hold.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// GLib closes a released connection on its own worker thread, a moment after the last
// reference goes: the count is read once it has stopped changing for a quarter of a second.
std::size_t settledDescriptors() {
    std::size_t count = openDescriptors();
    for (int steady = 0; steady < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::size_t now = openDescriptors();
        // Any change starts the five equal readings over: after a first count of 9, the readings
        // 9, 10, 10 give steady 1, 0, 1.
        steady = now == count ? steady + 1 : 0;
        count = now;
    }
    return count;
}

// Whether this process is back to at most `count` open descriptors within a few seconds.
bool descriptorsSettleAt(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (openDescriptors() > count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Where no logind answers (a bus without one, or no bus at all) starting and ending an activity
// holds no inhibitor and leaves no connection or descriptor behind, and says nothing.
TEST(LogindBackgroundActivityTests, WithoutLogindTheActivityDoesNothingQuietly) {
    const auto address = sessionBus();
    REQUIRE_SESSION_BUS(address);
    LogindBackgroundActivity::Options options;
    options.busAddress = address; // no logind on the private session bus
    options.timeoutMilliseconds = 5000;
    // GLib starts its shared D-Bus worker (and its descriptors) with the first connection.
    LogindBackgroundActivity::make(options).start("warm-up")();
    // Taken after the warm-up, so that GLib's lasting descriptors belong to the baseline and do
    // not look like a leak.
    const std::size_t before = settledDescriptors();

    const LogCapture capture;
    const BackgroundActivity::End end =
        LogindBackgroundActivity::make(options).start("rewrite-model-download");
    // Checked before end(), since a connection kept until the end would pass a check made only
    // afterwards.
    EXPECT_TRUE(descriptorsSettleAt(before)) << "something is held while the activity runs";
    end();
    end();

    LogindBackgroundActivity::Options nowhere;
    // Here the connection itself fails, while above the bus answers and only logind is absent.
    nowhere.busAddress = "unix:path=/nonexistent/orlune-no-bus";
    LogindBackgroundActivity::make(nowhere).start("apple-speech-asset")();
    EXPECT_TRUE(descriptorsSettleAt(before)) << "a descriptor was left open";
    // The message is streamed only when the check fails, and then there is a first record for
    // front() to return.
    EXPECT_TRUE(capture.records().empty()) << capture.records().front().message;
}

} // namespace
} // namespace orlune
