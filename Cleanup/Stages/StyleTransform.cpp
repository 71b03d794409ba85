/*
 * Rewrites a text according to the id of its style. "bullets" splits it into sentences and puts
 * each on its own bullet line; "crisp" and "formal" replace phrases from a table and then repair
 * the spacing, punctuation and first capital that the removals leave behind; other ids leave the
 * text alone. Phrase lookup relies on one key form, lower case with straight apostrophes, used
 * both when a table is built and when a match is looked up. Tables and expressions are
 * function-local statics, built on first use and shared read-only afterwards.
 */
#include "Cleanup/Stages/StyleTransform.hpp"

#include "Core/Rules/RuleText.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Text/Utf16.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace orlune {

namespace {

// The trailing space is part of the marker, both when a line is written and when bulletForm looks
// for existing bullets.
constexpr std::string_view kBullet = "\u2022 ";

// Turns the curly apostrophe U+2019 into a plain one. It takes three bytes in UTF-8, so the loop
// skips two more after a hit: the seven bytes of "don’t" become the five of "don't". compare
// clamps its length at the end of the string, so the last bytes need no separate check.
std::string normalisedApostrophes(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 3, "\u2019") == 0) {
            out.push_back('\'');
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

struct PhraseTable {
    text::Regex regex;
    // Keys are lower case with straight apostrophes. An empty replacement removes the phrase.
    std::map<std::string, std::string, std::less<>> replacements;
    // Phrases with an everyday content sense ("I like it", "do you know"), removed only where
    // they stand as an interjection.
    std::set<std::string, std::less<>> interjectionsOnly;
};

// Fillers that carry content after some words: "do you know him", "what kind of car", "this
// sort of thing". After those words they stay.
bool isFillerWithContentSense(std::string_view phrase) {
    return phrase == "you know" || phrase == "kind of" || phrase == "sort of";
}

// Finds the word just before the match and looks it up among the cues. In "what kind of car" the
// match starts at 5, the space is skipped and the letters back to 0 give "what", so the filler
// stays. With punctuation before the filler, as in "big, kind of", the word comes out empty and is
// no cue.
bool followsContentCue(const icu::UnicodeString& source, const text::RegexMatch::Range& at) {
    static const std::set<std::string, std::less<>> cues{
        "do",   "does", "did", "don't", "if",  "whether", "as",    "what", "which",
        "this", "that", "a",   "the",   "any", "some",    "every", "no"};
    int32_t end = at.start;
    // Steps by code point, so a surrogate pair is not cut in half.
    while (end > 0 && text::isWhitespaceOrNewline(source.char32At(end - 1))) {
        end = source.moveIndex32(end, -1);
    }
    // Nothing separates the match from what precedes it, or it opens the text, so there is no
    // preceding word to test.
    if (end == at.start) {
        return false;
    }
    int32_t start = end;
    while (start > 0) {
        const UChar32 c = source.char32At(start - 1);
        // Both apostrophes count as part of the word, otherwise "don't" would be read as "t" and
        // miss its cue.
        if (!text::isLetter(c) && c != u'\'' && c != 0x2019) {
            break;
        }
        start = source.moveIndex32(start, -1);
    }
    const icu::UnicodeString word(source, start, end - start);
    return cues.count(normalisedApostrophes(RuleText::lowered(text::toUtf8(word)))) > 0;
}

// Builds the lookup map and one alternation from the same entries. The map holds normalised keys,
// while the pattern is made from the phrases as listed and accepts either apostrophe. If a phrase
// is listed twice, its last replacement wins.
PhraseTable makeTable(const std::vector<std::pair<std::string, std::string>>& entries,
                      std::set<std::string, std::less<>> interjectionsOnly) {
    std::map<std::string, std::string, std::less<>> replacements;
    std::vector<std::string> phrases;
    for (const auto& [phrase, replacement] : entries) {
        replacements[normalisedApostrophes(RuleText::lowered(phrase))] = replacement;
        phrases.push_back(phrase);
    }
    // Alternation tries its branches from left to right, so longer phrases go first and are not
    // cut short by a phrase they begin with. Phrases of equal length keep their listed order.
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const std::string& a, const std::string& b) {
                         return text::graphemeCount(a) > text::graphemeCount(b);
                     });
    std::string alternatives;
    for (const auto& phrase : phrases) {
        if (!alternatives.empty()) {
            alternatives += '|';
        }
        // The kit's escaping quotes the apostrophe too; either apostrophe matches it.
        std::string escaped = text::Regex::escapedPattern(phrase);
        std::string out;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            // Consumes the backslash together with the apostrophe. Left in place, the backslash
            // would escape the bracket that opens the character class and break the pattern.
            // "don't" ends up as "don['’]t".
            if (escaped.compare(i, 2, "\\'") == 0) {
                out += "['\u2019]";
                ++i;
            } else if (escaped[i] == '\'') {
                out += "['\u2019]";
            } else {
                out.push_back(escaped[i]);
            }
        }
        alternatives += out;
    }
    // The word boundaries keep a phrase from matching inside a longer word, such as "very" in
    // "every"; (?i) lets it match in any case.
    return PhraseTable{text::Regex("(?i)\\b(?:" + alternatives + ")\\b"), std::move(replacements),
                       std::move(interjectionsOnly)};
}

// No phrase here is limited to interjections, so "really" goes wherever it stands as a word. The
// fillers "kind of", "sort of" and "you know" still stay after a content cue.
const PhraseTable& crispTable() {
    static const PhraseTable table = makeTable({{"in order to", "to"},
                                                {"due to the fact that", "because"},
                                                {"at this point in time", "now"},
                                                {"a large number of", "many"},
                                                {"in the event that", "if"},
                                                {"for the purpose of", "for"},
                                                {"with regard to", "about"},
                                                {"really", ""},
                                                {"very", ""},
                                                {"just", ""},
                                                {"actually", ""},
                                                {"basically", ""},
                                                {"honestly", ""},
                                                {"literally", ""},
                                                {"simply", ""},
                                                {"quite", ""},
                                                {"rather", ""},
                                                {"kind of", ""},
                                                {"sort of", ""},
                                                {"you know", ""}},
                                               {});
    return table;
}

const PhraseTable& formalTable() {
    static const PhraseTable table = makeTable({{"don't", "do not"},
                                                {"doesn't", "does not"},
                                                {"didn't", "did not"},
                                                {"won't", "will not"},
                                                {"can't", "cannot"},
                                                {"couldn't", "could not"},
                                                {"shouldn't", "should not"},
                                                {"wouldn't", "would not"},
                                                {"isn't", "is not"},
                                                {"aren't", "are not"},
                                                {"wasn't", "was not"},
                                                {"weren't", "were not"},
                                                {"haven't", "have not"},
                                                {"hasn't", "has not"},
                                                {"hadn't", "had not"},
                                                {"i'm", "I am"},
                                                {"you're", "you are"},
                                                {"we're", "we are"},
                                                {"they're", "they are"},
                                                {"it's", "it is"},
                                                {"that's", "that is"},
                                                {"there's", "there is"},
                                                {"i've", "I have"},
                                                {"you've", "you have"},
                                                {"we've", "we have"},
                                                {"they've", "they have"},
                                                {"i'll", "I will"},
                                                {"you'll", "you will"},
                                                {"we'll", "we will"},
                                                {"they'll", "they will"},
                                                {"i'd", "I would"},
                                                {"let's", "let us"},
                                                {"gonna", "going to"},
                                                {"wanna", "want to"},
                                                {"well", ""},
                                                {"you know", ""},
                                                {"like", ""},
                                                {"i mean", ""},
                                                {"honestly", ""},
                                                {"basically", ""},
                                                {"actually", ""},
                                                {"kind of", ""},
                                                {"sort of", ""},
                                                {"kinda", ""},
                                                {"sorta", ""}},
                                               {"like", "well", "you know", "i mean"});
    return table;
}

bool isClauseMark(UChar c) {
    return c == u',' || c == u'.' || c == u'!' || c == u'?' || c == u';' || c == u':';
}

// Set off as an interjection: at the start of the text or of a clause, and followed by a
// comma, a sentence mark or the end ("Well, …", "it was, like, huge").
bool standsAsInterjection(const icu::UnicodeString& source, const text::RegexMatch::Range& at) {
    int32_t before = at.start;
    while (before > 0 && text::isWhitespaceOrNewline(source.char32At(before - 1))) {
        --before;
    }
    if (before > 0 && !isClauseMark(source.charAt(before - 1))) {
        return false;
    }
    int32_t after = at.end();
    while (after < source.length() && text::isWhitespaceOrNewline(source.char32At(after))) {
        ++after;
    }
    return after == source.length() || isClauseMark(source.charAt(after));
}

// Replaces the phrases in one pass over the UTF-16 form, deciding match by match. Returning the
// matched text itself leaves that place unchanged, with its original case and apostrophe. Removed
// phrases leave their surrounding spaces and commas behind, which is why apply passes the result
// to normalised.
std::string applyTable(const PhraseTable& table, const std::string& text) {
    const icu::UnicodeString source = text::toUtf16(text);
    const icu::UnicodeString out = table.regex.replacingAll(
        source, [&table](const icu::UnicodeString& input, const text::RegexMatch& match) {
            const auto& range = match.range();
            const icu::UnicodeString matched(input, range.start, range.length);
            // Must normalise exactly as makeTable does for its keys, or the lookup misses.
            const std::string key = normalisedApostrophes(RuleText::lowered(text::toUtf8(matched)));
            const auto found = table.replacements.find(key);
            if (found == table.replacements.end()) {
                return matched;
            }
            if (table.interjectionsOnly.count(key) > 0 && !standsAsInterjection(input, range)) {
                return matched;
            }
            // Decides for "kind of" and "sort of" in both tables and for "you know" in the crisp
            // one. In the formal table "you know" has already passed the interjection test, so a
            // clause mark or the start of the text precedes it and no cue can be found.
            if (isFillerWithContentSense(key) && followsContentCue(input, range)) {
                return matched;
            }
            return text::toUtf16(found->second);
        });
    return text::toUtf8(out);
}

struct Normaliser {
    text::Regex runs{"\\s{2,}"};
    text::Regex beforeMark{"\\s+([,.!?;:])"};
    // Covers only commas, semicolons and colons, so "..." and "?!" keep all their marks.
    text::Regex markRuns{"([,;:])(\\s*[,;:])+"};
    text::Regex leading{"^[\\s,;:]+"};
};

const Normaliser& normaliser() {
    static const Normaliser expressions;
    return expressions;
}

// Repairs what removed phrases leave, in an order where each step prepares the next. "it was, ,
// huge" loses the space before the second comma, then the doubled comma, and ends as "It was,
// huge". "Well, we left" arrives as ", we left" and becomes "We left".
std::string normalised(const std::string& text) {
    const auto& n = normaliser();
    icu::UnicodeString s = text::toUtf16(text);
    // Line breaks are white space too, so a blank line between paragraphs collapses into one
    // space, while a single line break stays.
    s = n.runs.replacingAll(s, icu::UnicodeString(u" "));
    s = n.beforeMark.replacingAll(s, icu::UnicodeString(u"$1"));
    s = n.markRuns.replacingAll(s, icu::UnicodeString(u"$1"));
    s = n.leading.replacingAll(s, icu::UnicodeString());
    const std::string result = text::trimmed(text::toUtf8(s));
    // A text made up only of removed phrases, such as "Basically", ends up empty here.
    if (result.empty()) {
        return result;
    }
    return text::capitalizingFirst(result);
}

// Entries are lower case and lack the final full stop, because endsWithAbbreviation lowers the
// word and strips one stop before the lookup. Inner stops stay: "Ph.D." is looked up as "ph.d".
const std::set<std::string, std::less<>>& abbreviations() {
    static const std::set<std::string, std::less<>> words{
        "dr",  "mr",  "mrs", "ms",  "prof", "sr",   "jr",  "st",     "vs",  "etc", "e.g", "i.e",
        "a.m", "p.m", "u.s", "u.k", "ph.d", "dept", "fig", "approx", "inc", "ltd", "vol"};
    return words;
}

bool isSentenceMark(std::string_view g) {
    return g == "." || g == "!" || g == "?";
}

// Looks only at the last word, splitting at white space, so "Ask Dr." gives "dr" and counts as an
// abbreviation.
bool endsWithAbbreviation(const std::string& sentence) {
    const auto words = RuleText::splitAtWhitespace(sentence);
    if (words.empty()) {
        return false;
    }
    std::string last = RuleText::lowered(words.back());
    if (!last.empty() && last.back() == '.') {
        last.pop_back();
    }
    return abbreviations().count(last) > 0;
}

std::string bulletForm(const std::string& text) {
    // Text that already holds a bullet is returned as it is, so a second pass adds no further
    // markers.
    if (text.find(kBullet) != std::string::npos) {
        return text;
    }
    const auto characters = text::graphemes(text);
    std::vector<std::string> sentences;
    std::string current;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        current.append(characters[i]);
        if (!isSentenceMark(characters[i])) {
            continue;
        }
        const bool atEnd = i + 1 == characters.size();
        if (!atEnd) {
            const int32_t next = RuleText::codePointAt(characters[i + 1], 0);
            // A mark ends the sentence only before white space or at the end of the text, so in
            // "Really?!" the split comes after the last mark.
            if (next < 0 || !text::isWhitespaceOrNewline(next)) {
                continue;
            }
        }
        // Only a full stop can belong to an abbreviation. The text is kept in current and runs on
        // into the next sentence, even where the abbreviation did end one.
        if (characters[i] == "." && endsWithAbbreviation(current)) {
            continue;
        }
        std::string sentence = text::trimmed(current);
        if (!sentence.empty()) {
            sentences.push_back(std::move(sentence));
        }
        current.clear();
    }
    // Picks up what the loop left open: a last sentence without a mark, or one ending in an
    // abbreviation such as "etc.".
    std::string rest = text::trimmed(current);
    if (!rest.empty()) {
        sentences.push_back(std::move(rest));
    }
    if (sentences.empty()) {
        sentences.push_back(text);
    }
    std::string out;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // Line breaks go between bullets only, so the result has none at the end.
        if (i > 0) {
            out.push_back('\n');
        }
        out.append(kBullet);
        out.append(sentences[i]);
    }
    return out;
}

} // namespace

// Matches the style id exactly. The three known styles work on the trimmed text, while blank input
// and other ids give back the original with its outer white space intact.
std::string StyleTransform::apply(std::string_view text, const StylePreset& style) const {
    const std::string trimmedText = text::trimmed(text);
    if (trimmedText.empty()) {
        return std::string(text);
    }
    const std::string& id = style.id();
    if (id == "bullets") {
        return bulletForm(trimmedText);
    }
    if (id == "crisp") {
        return normalised(applyTable(crispTable(), trimmedText));
    }
    if (id == "formal") {
        return normalised(applyTable(formalTable(), trimmedText));
    }
    return std::string(text);
}

} // namespace orlune
