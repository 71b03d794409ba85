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
// Start, Finish and Cancel. It is how a desktop shortcut drives dictation where no X11 grab
// reaches other applications (Wayland), and how a second start of the application hands its
// command to the first. Only callers of this user's uid are served; others get AccessDenied.
// GUI thread.
class DictationCommandService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "dev.eriverizav.ori.Dictation")

public:
    static constexpr const char* kServiceName = "dev.eriverizav.ori";
    static constexpr const char* kObjectPath = "/dev/eriverizav/ori";
    static constexpr const char* kInterface = "dev.eriverizav.ori.Dictation";

    using Handler = std::function<void(DictationCommand)>;
    // The uid behind a caller's bus name; none when the bus cannot say.
    using UidLookup = std::function<std::optional<uid_t>(const QString& sender)>;

    // The uid behind a bus name (unique or well-known), as the bus reports it.
    static std::optional<uid_t> busUid(const QDBusConnection& bus, const QString& name);

    // The uid lookup defaults to asking the bus.
    DictationCommandService(QDBusConnection bus, Handler handler, UidLookup uidOf = {});
    ~DictationCommandService() override;

    // Exports the object and takes the name. False when another process owns the name (a
    // running instance) or the bus cannot be reached; nothing stays exported then.
    bool publish();

    // What a start does when another process owns the name.
    struct HandOff {
        enum class Kind {
            // The owner is this user's running instance and took `command`.
            forwarded,
            // The owner is this user's running instance; there was no command to give it.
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
    // command then goes to the owner's unique name, so a name that changes hands meanwhile
    // cannot divert it. `uidOf` defaults to asking the bus.
    static HandOff handOff(QDBusConnection bus, std::optional<DictationCommand> command,
                           const UidLookup& uidOf = {});

public Q_SLOTS:
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void Start();
    Q_SCRIPTABLE void Finish();
    Q_SCRIPTABLE void Cancel();

private:
    void serve(DictationCommand command);

    QDBusConnection bus_;
    Handler handler_;
    UidLookup uidOf_;
    bool published_ = false;
};

} // namespace orlune
