#pragma once

#include <string>
#include <string_view>

typedef struct _XDisplay Display;

namespace orlune::acceptance {

// Real key events on the private X server through XTest, as a person types them: they go to the
// window with the X input focus, and a global shortcut's grab sees them.
class Keyboard {
public:
    // Opens the display named by $DISPLAY; `available` says whether that worked.
    Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    ~Keyboard();

    bool available() const { return display_ != nullptr; }

    // Presses and releases a key with modifiers: "Tab", "shift+Tab", "Return",
    // "ctrl+shift+space" (X keysym names joined by '+'; ctrl, shift, alt and super as
    // modifiers). False for a name X does not know.
    bool press(std::string_view combination);
    // Types UTF-8 text a character at a time; a character the keymap lacks is typed through a
    // spare key code bound to it for the moment.
    bool type(std::string_view text);

private:
    bool tap(unsigned long keysym, bool withShift);
    void sync();

    Display* display_ = nullptr;
};

} // namespace orlune::acceptance
