#pragma once

#include <string>
#include <string_view>

namespace orlune {

// The companion keyboard's typing state: the key page shown and whether the next letter is
// shifted. The host does not use it; it belongs to the definitions both sides share.
struct KeyboardTypingState {
    enum class Page { letters, numbers, symbols };

    Page page = Page::letters;
    bool isShifted = false;

    bool operator==(const KeyboardTypingState&) const = default;

    // Flips the shift on the letters page; elsewhere nothing changes.
    void toggleShift();
    void showLetters();
    void showNumbers();
    // Swaps numbers and symbols; nothing on the letters page.
    void toggleSymbols();
    // The text a key inserts: upper case once when shifted on the letters page (the shift is
    // then cleared), unchanged otherwise.
    std::string text(std::string_view key);
};

} // namespace orlune
