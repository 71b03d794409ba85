/*
 * Turns a dictated list into bullet lines in one of two ways, tried in order: cutting the text at
 * ordinal cues, or cutting what follows a colon or an intro phrase at its commas. Each way returns
 * nothing when too few items come out, and format() then hands back the text as it came. The
 * expressions and word tables are function-local statics, built on first use and only read
 * afterwards. Matching runs on UTF-16, so match offsets belong to the converted source and not to
 * the UTF-8 argument.
 */
#include "Core/Rules/SpokenListFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Text/Lines.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Text/Utf16.hpp"

#include <algorithm>
#include <map>

namespace orlune {

namespace {

// The positions serve to check that the opening cue is worth 1; cueExpression() takes the words
// alone.
const std::map<std::string, int, std::less<>>& ordinalCues() {
    static const std::map<std::string, int, std::less<>> cues{
        {"first", 1},    {"firstly", 1}, {"one", 1},     {"second", 2},  {"secondly", 2},
        {"two", 2},      {"third", 3},   {"thirdly", 3}, {"three", 3},   {"fourth", 4},
        {"fourthly", 4}, {"four", 4},    {"fifth", 5},   {"fifthly", 5}, {"five", 5},
        {"sixth", 6},    {"six", 6},     {"seventh", 7}, {"seven", 7},   {"eighth", 8},
        {"eight", 8},    {"ninth", 9},   {"nine", 9},    {"tenth", 10},  {"ten", 10}};
    return cues;
}

const std::vector<std::string>& continuationCues() {
    static const std::vector<std::string> cues{"next", "then", "finally", "lastly"};
    return cues;
}

const std::vector<std::string>& speechVerbs() {
    static const std::vector<std::string> verbs{
        "said",     "says",     "asked",     "replied",   "responded", "answered",
        "added",    "noted",    "mentioned", "explained", "wrote",     "thought",
        "wondered", "remarked", "stated",    "exclaimed", "whispered", "shouted",
        "muttered", "told me",  "told him",  "told her",  "said to me"};
    return verbs;
}

const CaselessRegex& cueExpression() {
    static const CaselessRegex expression = [] {
        std::vector<std::string> words;
        for (const auto& [word, position] : ordinalCues()) {
            words.push_back(word);
        }
        words.insert(words.end(), continuationCues().begin(), continuationCues().end());
        // Longer words are tried first, "firstly" before "first". The comma or colon demanded
        // after a cue would force the longer word in any case.
        std::stable_sort(
            words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        std::string alternatives;
        for (const auto& word : words) {
            if (!alternatives.empty()) {
                alternatives += '|';
            }
            alternatives += text::Regex::escapedPattern(word);
        }
        // A cue counts at the start of a line or after a sentence mark and white space, and needs
        // a comma or colon and white space behind it. In "Be first, please. Second, eat" the word
        // "first" is passed over and "Second" matches. Group 1 holds the bare word.
        return CaselessRegex("(?:^|(?<=[.!?;]\\s))\\s*(" + alternatives + ")\\s*[,:]\\s+",
                             text::Regex::multiline);
    }();
    return expression;
}

// The digit check keeps "3:30" and "step 2: " from splitting the text; the white space check
// passes over the colon in "a:b".
const text::Regex& colonExpression() {
    static const text::Regex expression("(?<!\\d):(?=\\s)");
    return expression;
}

const CaselessRegex& introExpression() {
    static const CaselessRegex expression(
        "(?:\\b(?:things|items|steps|options|tasks|reasons|goals|points|list|ingredients)"
        "\\s+(?:are|is|include[s]?)|as follows|the following|include[s]?|including)\\s*:?\\s+");
    return expression;
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           RuleText::asciiEqualsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// Position of the last ASCII-case-insensitive occurrence of `needle`, or npos.
std::size_t lastIndexIgnoringCase(std::string_view s, std::string_view needle) {
    // Must precede the subtraction below, which would wrap round on unsigned sizes.
    if (needle.size() > s.size()) {
        return std::string_view::npos;
    }
    // Counts down from the last place the needle fits. With 8 bytes of text and a needle of 5, i
    // starts at 4 and the first comparison is at 3.
    for (std::size_t i = s.size() - needle.size() + 1; i-- > 0;) {
        if (RuleText::asciiEqualsIgnoringCase(s.substr(i, needle.size()), needle)) {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::string SpokenListFormatter::format(std::string_view text) const {
    // Lines written by render() begin with the bullet, so a text already laid out passes through
    // unchanged here.
    if (text::isBlank(text) || hasExistingBullets(text)) {
        return std::string(text);
    }
    // Cues go first because their items may hold colons and commas of their own, at which
    // colonList() would cut.
    if (auto list = enumeratedList(text)) {
        return *list;
    }
    if (auto list = colonList(text)) {
        return *list;
    }
    return std::string(text);
}

bool SpokenListFormatter::hasExistingBullets(std::string_view text) {
    for (const auto line : text::splitAtLineFeeds(text)) {
        const auto trimmedLine = RuleText::trimSpacesAndTabs(line);
        if (trimmedLine.empty()) {
            continue;
        }
        if (trimmedLine.starts_with(bullet) || trimmedLine.starts_with("- ") ||
            trimmedLine.starts_with("* ")) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> SpokenListFormatter::enumeratedList(std::string_view text) {
    const icu::UnicodeString source = text::toUtf16(text);
    const auto matches = cueExpression().matches(source);
    if (matches.size() < 2) {
        return std::nullopt;
    }
    const auto& cue = matches.front().range(1);
    const auto first =
        ordinalCues().find(RuleText::lowered(text::toUtf8(source, cue.start, cue.length)));
    // The opening cue must be "first", "firstly" or "one"; a text that opens with "Then," or
    // "Second," is refused. Later cues are not checked for order, so "First, … Finally, …" is
    // accepted.
    if (first == ordinalCues().end() || first->second != 1) {
        return std::nullopt;
    }
    const std::string lead = text::trimmed(text::toUtf8(source, 0, matches.front().range().start));
    std::vector<std::string> items;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        // An item runs from the end of its cue to the start of the next cue, or to the end of the
        // text. "First, buy milk. Second, call home." gives "buy milk" and "call home".
        const int32_t start = matches[i].range().end();
        const int32_t end = i + 1 < matches.size() ? matches[i + 1].range().start : source.length();
        std::string item = text::trimmed(text::toUtf8(source, start, end - start));
        // Drops one closing full stop but leaves an ellipsis written as dots.
        if (item.ends_with('.') && !item.ends_with("..")) {
            item.pop_back();
            item = text::trimmed(item);
        }
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
    }
    // Empty items were dropped above, so two cues do not guarantee two items.
    if (items.size() < 2) {
        return std::nullopt;
    }
    return render(lead, items);
}

std::optional<std::string> SpokenListFormatter::colonList(std::string_view text) {
    const std::string t = text::trimmed(text);
    const icu::UnicodeString source = text::toUtf16(t);
    std::optional<std::pair<std::string, std::string>> split;
    const auto colons = colonExpression().matches(source);
    if (!colons.empty()) {
        // Only the last colon is considered. When a speech verb stands before it, as in "She said:
        // …", what follows is taken as speech, and the intro phrases are tried instead.
        const auto& colon = colons.back().range();
        std::string head = text::toUtf8(source, 0, colon.start);
        if (!endsWithSpeechVerb(head)) {
            split.emplace(std::move(head),
                          text::toUtf8(source, colon.end(), source.length() - colon.end()));
        }
    }
    if (!split) {
        const auto intros = introExpression().matches(source);
        if (intros.empty()) {
            return std::nullopt;
        }
        const auto& intro = intros.back().range();
        split.emplace(text::toUtf8(source, 0, intro.end()),
                      text::toUtf8(source, intro.end(), source.length() - intro.end()));
    }
    std::string body = text::trimmed(split->second);
    while (!body.empty() && (body.back() == '.' || body.back() == '!' || body.back() == '?')) {
        body.pop_back();
    }
    const auto items = splitItems(body);
    // Commas and "and" are common in plain sentences, so a series needs three items where two cues
    // are enough for an enumeration.
    if (items.size() < 3) {
        return std::nullopt;
    }
    // The colon route left the colon out of the head and the intro route may have had none, so it
    // is added here: "The ingredients are flour, eggs and milk" gets the lead "The ingredients
    // are:".
    std::string lead = text::trimmed(split->first);
    if (!lead.empty()) {
        lead += ':';
    }
    return render(lead, items);
}

std::vector<std::string> SpokenListFormatter::splitItems(std::string_view body) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= body.size(); ++i) {
        // The end of the body closes the last part just as a comma would.
        if (i == body.size() || body[i] == ',') {
            parts.emplace_back(RuleText::trimSpacesAndTabs(body.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (!parts.empty()) {
        // A copy, because parts.back() is overwritten and the vector may reallocate while pieces
        // of it are still needed. " or " is looked for only when there is no " and ", so "salt and
        // pepper or lemon" becomes "salt" and "pepper or lemon".
        const std::string last = parts.back();
        std::size_t at = lastIndexIgnoringCase(last, " and ");
        std::size_t width = 5;
        if (at == std::string::npos) {
            at = lastIndexIgnoringCase(last, " or ");
            width = 4;
        }
        if (at != std::string::npos) {
            parts.back() = last.substr(0, at);
            parts.push_back(last.substr(at + width));
        }
    }
    std::vector<std::string> items;
    for (auto& part : parts) {
        std::string_view view = part;
        // Handles a comma before the conjunction: in "a, b, and c" the last part is "and c", which
        // has no space in front and so escaped the split above.
        if (startsWithIgnoringCase(view, "and ")) {
            view.remove_prefix(4);
        } else if (startsWithIgnoringCase(view, "or ")) {
            view.remove_prefix(3);
        }
        view = RuleText::trimSpacesAndTabs(view);
        if (!view.empty()) {
            items.emplace_back(view);
        }
    }
    return items;
}

bool SpokenListFormatter::endsWithSpeechVerb(std::string_view text) {
    const std::string lowered = RuleText::lowered(text::trimmed(text));
    return std::any_of(speechVerbs().begin(), speechVerbs().end(),
                       [&](const std::string& verb) { return lowered.ends_with(verb); });
}

std::string SpokenListFormatter::render(std::string_view lead,
                                        const std::vector<std::string>& items) {
    std::string out(lead);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first item gets no line feed when there is no lead, so the result does not open with
        // an empty line.
        if (!out.empty() || i > 0) {
            out.push_back('\n');
        }
        out.append(bullet);
        out.append(items[i]);
    }
    return out;
}

} // namespace orlune
