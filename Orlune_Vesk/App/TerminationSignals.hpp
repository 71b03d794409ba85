#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace orlune {

// SIGTERM (logout, shutdown, kill), SIGINT (Ctrl+C) and SIGHUP (its terminal closed, a session
// that ends) handed to the Qt loop: the handler only
// writes a byte to a socket pair, and `onSignal` runs on the GUI thread, so the application ends
// as its Quit command ends it instead of dying mid-take. One per process; the previous handlers
// come back when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    // Runs with the signal's number.
    using Handler = std::function<void(int)>;

    explicit TerminationSignals(Handler onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are installed.
    bool installed() const { return notifier_ != nullptr; }

private:
    void drain();

    Handler onSignal_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace orlune
