#pragma once

#include "tests/Acceptance/Harness/Accessible.hpp"
#include "tests/Acceptance/Harness/Keyboard.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::acceptance {

// A person's use of the common controls, found through the accessibility bus and worked with
// real key events, so the application sees what a typing user makes (an edit, not a programmatic
// change). Each waits for the control to show the outcome and says whether it did.

// A control is given the focus through the accessibility bus where it takes it that way, else
// reached by Tab presses.

// Presses Tab until `control` has the focus, each press awaited until the focus moved; true
// once it has it. What a keyboard user does (a page scrolls to what Tab reaches, not to what
// takes the focus through the bus).
bool tabTo(const Element& control, Keyboard& keyboard, std::chrono::milliseconds timeout = 30s);

// Gives `field` the focus, selects what it holds and types `text` over it (an empty `text`
// erases it); true once the field reads `text`.
bool fillField(const Element& field, Keyboard& keyboard, std::string_view text,
               std::chrono::milliseconds timeout = 30s);

// Gives `comboBox` the focus and steps to the entry named `entry` with the arrow keys, one
// step at a time, each awaited until the box shows it (a box whose owner decides what it shows
// changes only once the owner took the choice); true once the box shows `entry`.
bool chooseEntry(const Element& comboBox, Keyboard& keyboard, const std::string& entry,
                 std::chrono::milliseconds timeout = 30s);

// Whether the control lies wholly inside its window's area on the screen: what a person
// working it sees of it (a control scrolled out of a page does not).
bool inView(const Element& control);

// The entries of a combo box, in their order.
std::vector<std::string> entries(const Element& comboBox);

} // namespace orlune::acceptance
