#pragma once

#include "Orlune_Vesk/HotKey/HeldKeys.hpp"

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;
class QSocketNotifier;

namespace orlune {

// One connection to the X server for every global hot key of the process: passive key grabs on
// the root window (each in the four variants with and without Caps Lock and Num Lock, so those
// locks never hide a shortcut), with XKB's detectable auto-repeat, so a held key reports one
// press, repeats that are recognised as such, and one release. Events are read from Qt's loop.
// GUI thread.
class X11KeyGrabber final : public QObject, public HeldKeys {
    Q_OBJECT

public:
    struct Key {
        std::uint8_t keycode = 0;
        // Core modifier mask that must be held (locks excluded).
        std::uint16_t modifiers = 0;
        bool operator==(const Key&) const = default;
        auto operator<=>(const Key&) const = default;
    };

    enum class GrabResult { grabbed, alreadyInUse, failed };

    // Called with true for a press and false for the release; repeats of a held key are not
    // reported.
    using Handler = std::function<void(bool pressed)>;

    // Connects to `display` (null: $DISPLAY); null when there is no X server.
    static std::shared_ptr<X11KeyGrabber> connect(const char* display = nullptr);
    ~X11KeyGrabber() override;

    // The key that types `keysym` on this keyboard; none when the keyboard has no such key.
    std::optional<std::uint8_t> keycodeFor(std::uint32_t keysym) const;

    // Grabs `key` for `handler`; on failure nothing of it stays grabbed. `error` receives the X
    // error code of a failure.
    GrabResult grab(Key key, Handler handler, int* error = nullptr);
    void ungrab(Key key);
    // Drops the grabs of `key` on the connection from any thread, and nothing else: what is
    // registered stays as it is until ungrab. For a GUI thread that stalls with a grab held.
    void releaseFromAnyThread(Key key) const;

    // Whether the server honours detectable auto-repeat for this connection.
    bool detectableAutoRepeat() const { return detectableAutoRepeat_; }

    bool anyHeld() const override;
    void whenReleased(std::function<void()> callback) override;

private:
    explicit X11KeyGrabber(xcb_connection_t* connection, std::uint32_t root);
    void readEvents();
    // Reads the events a round trip left in xcb's queue on the next turn of the loop.
    void readQueuedEventsLater();
    void dispatch(bool pressed, std::uint8_t keycode, std::uint16_t state);
    void notifyIfReleased();
    std::vector<std::uint16_t> variants(std::uint16_t modifiers) const;

    xcb_connection_t* connection_;
    std::uint32_t root_;
    _XCBKeySymbols* symbols_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::uint16_t numLockMask_ = 0;
    bool detectableAutoRepeat_ = false;
    struct Registered {
        Handler handler;
        bool held = false;
    };
    std::map<Key, Registered> grabs_;
    std::vector<std::function<void()>> onReleased_;
};

} // namespace orlune
