#include "Core/Net/GNetworkMonitorThread.hpp"

#include "Core/Base/CHandle.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <gio/gio.h>
#include <pthread.h>

#include <mutex>

namespace orlune {

struct GNetworkMonitorThread::Shared {
    std::mutex mutex;
    Callback callback; // cleared on stop; guarded by mutex
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;

    Shared()
        : context(g_main_context_new())
        , loop(g_main_loop_new(context, FALSE)) {}
    ~Shared() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    void deliver(GNetworkMonitor* monitor) {
        const State state{g_network_monitor_get_network_available(monitor) != FALSE,
                          g_network_monitor_get_network_metered(monitor) != FALSE};
        Callback current;
        {
            const std::lock_guard guard(mutex);
            current = callback;
        }
        // A copy runs, so that stopping from inside the callback cannot free it mid-call.
        if (current) {
            current(state);
        }
    }
};

namespace {

void onChanged(GNetworkMonitor* monitor, gboolean, gpointer shared) {
    static_cast<GNetworkMonitorThread::Shared*>(shared)->deliver(monitor);
}

void onNotify(GObject* monitor, GParamSpec*, gpointer shared) {
    static_cast<GNetworkMonitorThread::Shared*>(shared)->deliver(
        reinterpret_cast<GNetworkMonitor*>(monitor));
}

using MonitorHandle = CHandle<GNetworkMonitor, g_object_unref>;

// A private monitor of the default backend's type, so that its sources attach to this
// thread's context rather than to wherever the process-wide default was first made.
MonitorHandle makeMonitor() {
    GNetworkMonitor* fallback = g_network_monitor_get_default(); // loads the backends
    GError* error = nullptr;
    auto* own = static_cast<GNetworkMonitor*>(g_initable_new(
        reinterpret_cast<GTypeInstance*>(fallback)->g_class->g_type, nullptr, &error, nullptr));
    if (own == nullptr) {
        OrluneLog::category("network").error(
            std::string("Private network monitor failed, using the shared one: ") +
            (error != nullptr ? error->message : "unknown error"));
        if (error != nullptr) {
            g_error_free(error);
        }
        own = static_cast<GNetworkMonitor*>(g_object_ref(fallback));
    }
    return MonitorHandle(own);
}

} // namespace

GNetworkMonitorThread::GNetworkMonitorThread(std::string label, Callback onState)
    : label_(std::move(label))
    , shared_(std::make_shared<Shared>()) {
    shared_->callback = std::move(onState);
    thread_ = std::thread([shared = shared_, name = label_.substr(0, 15)] {
        pthread_setname_np(pthread_self(), name.c_str());
        g_main_context_push_thread_default(shared->context);
        {
            const auto monitor = makeMonitor();
            const gulong changedID = g_signal_connect_data(
                monitor.get(), "network-changed", reinterpret_cast<GCallback>(&onChanged),
                shared.get(), nullptr, static_cast<GConnectFlags>(0));
            const gulong meteredID = g_signal_connect_data(
                monitor.get(), "notify::network-metered", reinterpret_cast<GCallback>(&onNotify),
                shared.get(), nullptr, static_cast<GConnectFlags>(0));
            shared->deliver(monitor.get());
            g_main_loop_run(shared->loop);
            g_signal_handler_disconnect(monitor.get(), changedID);
            g_signal_handler_disconnect(monitor.get(), meteredID);
        }
        // Lets the monitor's sources go before the context does.
        while (g_main_context_iteration(shared->context, FALSE)) {
        }
        g_main_context_pop_thread_default(shared->context);
    });
}

GNetworkMonitorThread::~GNetworkMonitorThread() {
    const bool onOwnThread = std::this_thread::get_id() == thread_.get_id();
    {
        const std::lock_guard guard(shared_->mutex);
        shared_->callback = nullptr;
    }
    // Quits from inside the loop, so that a stop that comes before the loop runs is not lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        shared_->loop, nullptr);
    g_source_attach(quit, shared_->context);
    g_source_unref(quit);
    if (onOwnThread) {
        thread_.detach(); // it ends on its own once the callback returns
    } else if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace orlune
