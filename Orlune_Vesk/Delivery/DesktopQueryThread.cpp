#include "Orlune_Vesk/Delivery/DesktopQueryThread.hpp"

#include <glib.h>

#include <memory>

namespace orlune {

namespace {

gboolean runJob(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void dropJob(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

} // namespace

DesktopQueryThread& DesktopQueryThread::accessibility() {
    // Never destroyed: libatspi cannot be handed to another thread, and a thread joined from a
    // static destructor would race the process's other exit work.
    static DesktopQueryThread* const instance = new DesktopQueryThread();
    return *instance;
}

DesktopQueryThread& DesktopQueryThread::xServer() {
    static DesktopQueryThread* const instance = new DesktopQueryThread();
    return *instance;
}

DesktopQueryThread::DesktopQueryThread()
    : context_(g_main_context_new())
    , loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { run(); });
    thread_.detach();
}

void DesktopQueryThread::run() {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
}

void DesktopQueryThread::post(std::function<void()> job) {
    // A source, not g_main_context_invoke: that runs the job on the caller's thread whenever
    // the context happens to be free.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &runJob, new std::function<void()>(std::move(job)), &dropJob);
    g_source_attach(source, context_);
    g_source_unref(source);
}

bool DesktopQueryThread::isCurrent() const {
    return g_main_context_is_owner(context_) != 0;
}

} // namespace orlune
