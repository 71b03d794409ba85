#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Base/FileDescriptor.hpp"

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

class QSocketNotifier;

namespace orlune {

// The application's main executor: jobs run on the Qt GUI thread, through its event loop.
// post and postAt are thread-safe; jobs posted from one thread run in posting order. Timers
// count on the continuous clock (CLOCK_BOOTTIME through a timerfd), so a wait that spans a
// suspend ends on time after resume. Build it on the GUI thread after the QCoreApplication;
// jobs still queued when it is destroyed are dropped. The application hands it to
// Executor::setMain before exec().
class QtMainExecutor final : public QObject, public Executor {
    Q_OBJECT

public:
    // Throws std::system_error when the timer descriptor cannot be made.
    QtMainExecutor();
    ~QtMainExecutor() override;

    void post(Job job) override;
    void postAt(TimePoint when, Job job) override;
    TimePoint now() const override;
    // True on the GUI thread (the thread the executor was built on).
    bool isCurrent() const override;

private:
    // GUI thread only: runs the due timers, then arms the descriptor for the next one.
    void fireDue();
    void arm();

    FileDescriptor timer_;
    QSocketNotifier* notifier_ = nullptr;
    std::mutex mutex_;
    std::map<std::pair<TimePoint, std::uint64_t>, Job> timers_;
    std::uint64_t nextSeq_ = 0;
};

} // namespace orlune
