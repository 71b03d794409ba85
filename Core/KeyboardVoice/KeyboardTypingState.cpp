/*
 * Switches the companion keyboard between its pages and applies a shift that lasts for one letter.
 */
#include "Core/KeyboardVoice/KeyboardTypingState.hpp"

#include "Core/Text/CaseMapping.hpp"

namespace orlune {

void KeyboardTypingState::toggleShift() {
    if (page == Page::letters) {
        isShifted = !isShifted;
    }
}

void KeyboardTypingState::showLetters() {
    page = Page::letters;
    isShifted = false;
}

void KeyboardTypingState::showNumbers() {
    page = Page::numbers;
    isShifted = false;
}

void KeyboardTypingState::toggleSymbols() {
    if (page == Page::numbers) {
        page = Page::symbols;
    } else if (page == Page::symbols) {
        page = Page::numbers;
    }
}

std::string KeyboardTypingState::text(std::string_view key) {
    if (page == Page::letters && isShifted) {
        // Cleared as it is used: after a shift, the keys "a" and "b" give "A" and then "b".
        isShifted = false;
        return text::uppercased(key);
    }
    return std::string(key);
}

} // namespace orlune
