#include "tests/Acceptance/Harness/Controls.hpp"

#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <algorithm>

namespace orlune::acceptance {

namespace {

// Through the bus where the control takes it (Qt's combo boxes offer no focus action), else
// by Tab, as a keyboard user reaches it.
bool focus(const Element& control, Keyboard& keyboard, std::chrono::milliseconds timeout) {
    if (!control) {
        return false;
    }
    if (control.is("focused") ||
        (control.grabFocus() &&
         desktoptest::spinUntil([&] { return control.is("focused"); }, timeout))) {
        return true;
    }
    return tabTo(control, keyboard, timeout);
}

} // namespace

bool tabTo(const Element& control, Keyboard& keyboard, std::chrono::milliseconds timeout) {
    constexpr int kMostTabs = 100;
    const Element window = control.window();
    for (int presses = 0; presses < kMostTabs && !control.is("focused"); ++presses) {
        const Element before = focused(window);
        if (!keyboard.press("Tab")) {
            return false;
        }
        desktoptest::spinUntil([&] { return !focused(window).isSame(before); }, timeout);
    }
    return control.is("focused");
}

bool fillField(const Element& field, Keyboard& keyboard, std::string_view text,
               std::chrono::milliseconds timeout) {
    if (!focus(field, keyboard, timeout) || !keyboard.press("ctrl+a")) {
        return false;
    }
    const bool typed = text.empty() ? keyboard.press("BackSpace") : keyboard.type(text);
    return typed && desktoptest::spinUntil([&] { return field.text() == text; }, timeout);
}

bool inView(const Element& control) {
    const std::optional<Rect> at = control.extents();
    const std::optional<Rect> window = control.window().extents();
    return at && window && at->width > 0 && at->height > 0 && at->x >= window->x &&
           at->y >= window->y && at->x + at->width <= window->x + window->width &&
           at->y + at->height <= window->y + window->height;
}

std::vector<std::string> entries(const Element& comboBox) {
    std::vector<std::string> out;
    for (const Element& child : comboBox.children()) {
        if (child.role() != "list") {
            continue;
        }
        for (const Element& item : child.children()) {
            out.push_back(item.name());
        }
    }
    return out;
}

bool chooseEntry(const Element& comboBox, Keyboard& keyboard, const std::string& entry,
                 std::chrono::milliseconds timeout) {
    const std::vector<std::string> names = entries(comboBox);
    const auto target = std::find(names.begin(), names.end(), entry);
    if (target == names.end() || !focus(comboBox, keyboard, timeout)) {
        return false;
    }
    // Qt names a combo box by the entry it shows.
    for (std::size_t steps = 0; steps < names.size(); ++steps) {
        const std::string shown = comboBox.name();
        if (shown == entry) {
            return true;
        }
        const auto current = std::find(names.begin(), names.end(), shown);
        const bool down = current == names.end() || current < target;
        const std::string next =
            current == names.end() ? names.front() : *(down ? current + 1 : current - 1);
        if (!keyboard.press(current == names.end() ? "Home" : (down ? "Down" : "Up")) ||
            !desktoptest::spinUntil([&] { return comboBox.name() == next; }, timeout)) {
            return false;
        }
    }
    return comboBox.name() == entry;
}

} // namespace orlune::acceptance
