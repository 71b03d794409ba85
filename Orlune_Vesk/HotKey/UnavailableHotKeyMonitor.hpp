#pragma once

#include "Orlune_Vesk/HotKey/GlobalHotKeyMonitor.hpp"

namespace orlune {

// The monitor where no X server can be reached: every registration fails, so the settings say
// the shortcut could not be registered; dictation still runs through the D-Bus commands.
class UnavailableHotKeyMonitor final : public GlobalHotKeyMonitor {
public:
    static constexpr int kNoDisplay = -2;

    RegistrationResult registerKey(std::uint32_t, const RecordingShortcut::Modifiers&) override {
        return RegistrationResult::failed(kNoDisplay);
    }
    void unregister() override {}
    bool isRegistered() const override { return false; }
};

} // namespace orlune
