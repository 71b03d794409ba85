#pragma once

#include "Orlune_Vesk/Commands/DictationCommand.hpp"

#include <sys/types.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <functional>
#include <optional>

namespace orlune {

// The application's D-Bus service "dev.eriverizav.ori" on the session bus, object
// "/dev/eriverizav/ori", interface "dev.eriverizav.ori.Dictation" with the methods Toggle,
// Start, Finish and Cancel, and Activate, which brings the main window to the front. It is how a
// desktop shortcut drives dictation where no X11 grab reaches other applications (Wayland), and how
// a second start of the application hands its command to the first. Only callers of this user's uid
// are served; others get AccessDenied. GUI thread.
class DictationCommandService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "dev.eriverizav.ori.Dictation")

public:
    static constexpr const char* kServiceName = DictationBus::kServiceName;
    static constexpr const char* kObjectPath = DictationBus::kObjectPath;
    static constexpr const char* kInterface = DictationBus::kInterface;

    using Handler = std::function<void(DictationCommand)>;
    // The uid behind a caller's bus name; none when the bus cannot say.
    using UidLookup = std::function<std::optional<uid_t>(const QString& sender)>;

    // The uid behind a bus name (unique or well-known), as the bus reports it.
    static std::optional<uid_t> busUid(const QDBusConnection& bus, const QString& name);

    // The uid lookup defaults to asking the bus.
    DictationCommandService(QDBusConnection bus, Handler handler, UidLookup uidOf = {});
    ~DictationCommandService() override;

    // What Activate does; nothing until set.
    void setActivateHandler(std::function<void()> handler) { activate_ = std::move(handler); }

    // Exports the object and takes the name. False when another process owns the name (a
    // running instance) or the bus cannot be reached; nothing stays exported then.
    bool publish();

    // What a start does when another process owns the name.
    struct HandOff {
        enum class Kind {
            // The owner is this user's running instance and took `command`.
            forwarded,
            // The owner is this user's running instance; there was no command to give it, and
            // it could not be asked to show its window.
            alreadyRunning,
            // The owner is this user's, but refused the command (`error` says why).
            refused,
            // The owner is not this user's process (or its uid is unknown): it is told nothing.
            squatter,
            // Nobody owns the name any more: start here.
            noOwner,
        };
        Kind kind = Kind::noOwner;
        // The owner's uid, when the bus gave one.
        std::optional<uid_t> ownerUid;
        QString error;
    };

    // Looks up the name's owner and checks its uid against ours before anything is sent; the
    // command (without one, Activate) then goes to the owner's unique name, so a name that changes
    // hands meanwhile cannot divert it. `uidOf` defaults to asking the bus.
    static HandOff handOff(QDBusConnection bus, std::optional<DictationCommand> command,
                           const UidLookup& uidOf = {});

public Q_SLOTS:
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void Start();
    Q_SCRIPTABLE void Finish();
    Q_SCRIPTABLE void Cancel();
    Q_SCRIPTABLE void Activate();

private:
    void serve(DictationCommand command);
    // Runs `work` on this thread once the call being served has been answered.
    void later(std::function<void()> work);
    // Whether the caller may be served; answers AccessDenied otherwise.
    bool callerAllowed();

    QDBusConnection bus_;
    Handler handler_;
    std::function<void()> activate_;
    UidLookup uidOf_;
    bool published_ = false;
};

} // namespace orlune
