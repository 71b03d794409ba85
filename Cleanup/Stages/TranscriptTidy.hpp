#pragma once

#include <string>
#include <string_view>

namespace orlune {

// Removes a sentence that merely repeats the sentence before it ("Hello. Hello. World." ->
// "Hello. World."), regardless of case, commas and "!" versus "."; a repeat that starts on a
// new line is kept. Not part of the standard stage set. Pure; may run on any thread.
struct TranscriptTidy {
    static std::string tidy(std::string_view text);
};

} // namespace orlune
