/*
 * Drops sentences that repeat their predecessor, working on UTF-16 so that the regex ranges index
 * the text directly. tidy walks the sentence-end matches, reduces each sentence to a comparison
 * key and copies it to the result unless the key equals the previous one. Text after the last mark
 * is copied as it stands.
 */
#include "Cleanup/Stages/TranscriptTidy.hpp"

#include "Core/Rules/RuleText.hpp"
#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Text/Utf16.hpp"

#include <optional>

namespace orlune {

namespace {

const text::Regex* sentenceEnd() {
    static const std::optional<text::Regex> expression = []() -> std::optional<text::Regex> {
        try {
            // The lookahead wants whitespace or the end after the marks, so the dot in "3.14" ends
            // no sentence, while "?!" is a single match.
            return text::Regex("[.!?]+(?=\\s|$)");
        } catch (const std::invalid_argument&) {
            return std::nullopt;
        }
    }();
    return expression ? &*expression : nullptr;
}

bool holdsLineBreak(const icu::UnicodeString& s, int32_t start, int32_t end) {
    for (int32_t i = start; i < end; ++i) {
        const UChar c = s.charAt(i);
        if ((c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029 || c == 0x85) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string TranscriptTidy::tidy(std::string_view text) {
    const text::Regex* expression = sentenceEnd();
    if (expression == nullptr) {
        return std::string(text);
    }
    const icu::UnicodeString source = text::toUtf16(text);
    icu::UnicodeString result;
    int32_t cursor = 0;
    std::optional<std::string> previousKey;
    for (const auto& match : expression->matches(source)) {
        const auto& mark = match.range();
        if (mark.start < cursor || mark.end() > source.length()) {
            continue;
        }
        const std::string body = text::toUtf8(source, cursor, mark.start - cursor);
        const icu::UnicodeString punctuation(source, mark.start, mark.length);
        std::string key;
        for (const char c : RuleText::lowered(text::trimmed(body))) {
            if (c != ',') {
                key.push_back(c);
            }
        }
        // One question mark makes the sentence a question: "Really?" gives "really?" but "Really!"
        // gives "really.", so they never match. An empty key stays empty and is never dropped.
        if (!key.empty()) {
            key.push_back(punctuation.indexOf(u'?') >= 0 ? '?' : '.');
        }
        int32_t gapEnd = cursor;
        while (gapEnd < mark.start && text::isWhitespaceOrNewline(source.char32At(gapEnd))) {
            gapEnd = source.moveIndex32(gapEnd, 1);
        }
        const bool dropped = !key.empty() && previousKey && *previousKey == key &&
                             !holdsLineBreak(source, cursor, gapEnd);
        if (!dropped) {
            result.append(source, cursor, mark.end() - cursor);
        }
        // Stored for a dropped sentence too, so "No. No. No." shrinks to "No."
        previousKey = key;
        cursor = mark.end();
    }
    result.append(source, cursor, source.length() - cursor);
    return text::toUtf8(result);
}

} // namespace orlune
