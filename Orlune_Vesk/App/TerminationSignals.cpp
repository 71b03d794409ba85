#include "Orlune_Vesk/App/TerminationSignals.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace orlune {

namespace {

// SIGHUP: the terminal it runs in was closed, or the session ended.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the one installed instance; only the handler reads it.
std::atomic<int> writeEnd{-1};
struct sigaction previous[std::size(kSignals)];

extern "C" void onTerminationSignal(int number) {
    const int saved = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(Handler onSignal, QObject* parent)
    : QObject(parent)
    , onSignal_(std::move(onSignal)) {
    if (writeEnd.load() >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
        return;
    }
    writeEnd.store(fds_[0]);
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &previous[i]);
    }
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ != nullptr) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], &previous[i], nullptr);
        }
        writeEnd.store(-1);
        delete notifier_;
        notifier_ = nullptr;
    }
    for (const int fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t count = ::read(fds_[1], bytes, sizeof bytes);
        if (count <= 0) {
            break;
        }
        for (ssize_t i = 0; i < count; ++i) {
            if (onSignal_) {
                onSignal_(bytes[i]);
            }
        }
    }
}

} // namespace orlune
