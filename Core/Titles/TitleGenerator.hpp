#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orlune {

// The heuristic title: the first meaningful words of a text's first line. Pure, thread-safe,
// never failing.
struct TitleGenerator {
    TitleGenerator() = delete;

    // Up to `maxWords` words of the text before its first line feed (a CR LF pair is one
    // character and not a line feed), leading stop words skipped, words stripped of
    // surrounding punctuation and symbols, the first character upper-cased. Empty when the first
    // line has no words.
    static std::string title(std::string_view text, std::size_t maxWords);

    // Whether an already lower-cased word is one of the 22 stop words ("a", "um", "okay", …).
    static bool isStopWord(std::string_view lowercasedWord);
};

} // namespace orlune
