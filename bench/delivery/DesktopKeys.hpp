#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct _XDisplay;

namespace orlune::bench {

// The private X server as the benchmark drives and reads it: the shortcut pressed and released
// through XTest from this process (so the release is timed when the server has it, not when a
// helper program has ended), and window titles read with one round trip. Main thread only.
class DesktopKeys {
public:
    DesktopKeys();
    ~DesktopKeys();
    DesktopKeys(const DesktopKeys&) = delete;
    DesktopKeys& operator=(const DesktopKeys&) = delete;

    bool connected() const { return display_ != nullptr; }
    // Ctrl+Shift+Space down, or up; returns once the server has processed the keys.
    void shortcut(bool press);
    // The window's _NET_WM_NAME (else WM_NAME); empty when it has none.
    std::string windowName(unsigned long window);

private:
    _XDisplay* display_ = nullptr;
};

} // namespace orlune::bench
