#pragma once

#include "Orlune_Vesk/HotKey/GlobalHotKeyMonitor.hpp"
#include "Orlune_Vesk/HotKey/X11KeyGrabber.hpp"

#include <memory>
#include <optional>

namespace orlune {

// A global hot key as a passive X11 grab on the root window. A combination another client
// holds is `alreadyInUse` (the server's BadAccess). GUI thread.
class X11HotKeyMonitor final : public GlobalHotKeyMonitor {
public:
    explicit X11HotKeyMonitor(std::shared_ptr<X11KeyGrabber> grabber);
    ~X11HotKeyMonitor() override;
    X11HotKeyMonitor(const X11HotKeyMonitor&) = delete;
    X11HotKeyMonitor& operator=(const X11HotKeyMonitor&) = delete;

    RegistrationResult registerKey(std::uint32_t keyCode,
                                   const RecordingShortcut::Modifiers& modifiers) override;
    void unregister() override;
    bool isRegistered() const override { return current_.has_value(); }
    // The grab that stands for the registered key.
    const std::optional<X11KeyGrabber::Key>& key() const { return current_; }

    // The kind of failure for a key the table or the keyboard lacks.
    static constexpr int kNoSuchKey = -1;

private:
    std::shared_ptr<X11KeyGrabber> grabber_;
    std::optional<X11KeyGrabber::Key> current_;
};

} // namespace orlune
