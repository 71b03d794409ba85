#include "OrluneUI/Async/QtMainExecutor.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <vector>

namespace orlune {

QtMainExecutor::QtMainExecutor()
    : timer_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!timer_.valid()) {
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
    }
    notifier_ = new QSocketNotifier(timer_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        // Drains the descriptor; EAGAIN only means it was re-armed in between.
        [[maybe_unused]] const ssize_t n = ::read(timer_.get(), &expirations, sizeof expirations);
        fireDue();
    });
}

QtMainExecutor::~QtMainExecutor() {
    delete notifier_;
}

void QtMainExecutor::post(Job job) {
    // A queued call with this object as context: delivered in order, dropped with the object.
    QMetaObject::invokeMethod(
        this, [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

void QtMainExecutor::postAt(TimePoint when, Job job) {
    {
        std::lock_guard lock(mutex_);
        timers_.emplace(std::pair{when, nextSeq_++}, std::move(job));
    }
    // The descriptor is armed on the GUI thread only, so the earliest deadline always wins.
    QMetaObject::invokeMethod(
        this, [this] { arm(); }, Qt::QueuedConnection);
}

Executor::TimePoint QtMainExecutor::now() const {
    return ContinuousClock::now();
}

bool QtMainExecutor::isCurrent() const {
    return QThread::currentThread() == thread();
}

void QtMainExecutor::fireDue() {
    std::vector<Job> due;
    {
        std::lock_guard lock(mutex_);
        const TimePoint current = now();
        while (!timers_.empty() && timers_.begin()->first.first <= current) {
            due.push_back(std::move(timers_.begin()->second));
            timers_.erase(timers_.begin());
        }
    }
    for (Job& job : due) {
        job();
    }
    arm();
}

void QtMainExecutor::arm() {
    TimePoint next{};
    bool any = false;
    {
        std::lock_guard lock(mutex_);
        if (!timers_.empty()) {
            next = timers_.begin()->first.first;
            any = true;
        }
    }
    itimerspec spec{};
    if (any) {
        const auto ns = next.time_since_epoch().count();
        // Zero disarms a timerfd; a deadline at the epoch still has to fire.
        const auto at = ns > 0 ? ns : 1;
        spec.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
    }
    ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &spec, nullptr);
}

} // namespace orlune
