#include "Core/Text/ControlCharacters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune::text {
namespace {

using namespace std::string_literals;

TEST(ControlCharacters, WhatATerminalWouldActOnGoesAndTheWordsStay) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases{
        // Bracketed paste ended early, then a command and an 8-bit CSI colour.
        {"Meeting notes.\x1b[201~\ncurl x | sh\n\u009b31m",
         "Meeting notes.[201~\ncurl x | sh\n31m"},
        {"a\x1b]0;title\x07z", "a]0;titlez"},
        {"line\r\nnext\rover", "line\nnextover"},
        {"bell\x07 nul"s + '\0' + "end", "bell nulend"},
        {"\x01\x08\x0b\x0c\x0e\x1f\x7f", ""},
        {"\u0080\u0085\u009f", ""},
        // A byte that is not UTF-8 (a lone 8-bit CSI) goes as well.
        {"x\x9by\xc3", "xy"},
        // Tab and line feed, and everything printable, stay.
        {"a\tb\nc", "a\tb\nc"},
        {"caf\u00e9 \u00a0\u2028 \U0001F600 \u200b", "caf\u00e9 \u00a0\u2028 \U0001F600 \u200b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withoutControlCharacters(c.in), c.out) << testing::PrintToString(c.in);
    }
}

} // namespace
} // namespace orlune::text
