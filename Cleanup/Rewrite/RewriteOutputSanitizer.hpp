#pragma once

#include <string>
#include <string_view>

namespace orlune {

// Turns a language model's raw answer into the bare rewritten text: drops reasoning blocks,
// code fences, wrapping quotes, preambles and trailing notes. Pure, never failing, any thread.
struct RewriteOutputSanitizer {
    RewriteOutputSanitizer() = delete;

    // The cleaned answer; `fallback` when the answer says nothing needed changing or nothing
    // usable remains.
    static std::string sanitize(std::string_view output, std::string_view fallback);

    // The steps of sanitize, exposed for the callers that need one of them alone.
    static std::string stripCodeFences(std::string_view text);
    // Trims, then removes one layer of matching quotes around the whole text.
    static std::string stripWrappingQuotes(std::string_view text);
    // A short answer (at most 160 characters) stating that the text was already correct.
    static bool isNoChangeAcknowledgement(std::string_view text);
    static std::string stripChattyPreamble(std::string_view text);
    static std::string stripTrailingNotes(std::string_view text);
};

} // namespace orlune
