#include "Core/Rules/SelfCorrectionResolver.hpp"

#include "Core/Rules/RuleText.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/CharacterClass.hpp"

#include <array>
#include <set>
#include <vector>

namespace orlune {

namespace {

using WordSet = std::set<std::string, std::less<>>;

struct Cue {
    std::vector<std::string> words;
    bool discardsSentence;
    bool needsNextClause;
};

// Words must be in the form wordKey gives, and a cue longer than three words would never match,
// because matchCue reads no more than three.
const std::vector<Cue>& cues() {
    static const std::vector<Cue> table{
        {{"scratch", "that"}, true, false}, {{"no", "i", "mean"}, false, false},
        {{"i", "mean"}, false, false},      {{"i", "meant"}, false, false},
        {{"make", "that"}, false, false},   {{"actually"}, false, false},
        {{"rather"}, false, false},         {{"sorry"}, false, true}};
    return table;
}

// When one of these is the whole clause before a cue, it holds nothing to correct: in "well,
// actually go home" the word "well" is filler, and the text is left alone.
const WordSet& discourseMarkers() {
    static const WordSet words{"no",        "yeah",     "yes",     "yep",     "nope",      "well",
                               "ok",        "okay",     "so",      "oh",      "um",        "uh",
                               "hmm",       "like",     "i think", "i guess", "i believe", "i feel",
                               "i suppose", "you know", "i mean",  "actually"};
    return words;
}

std::size_t longestDiscourseMarker() {
    static const std::size_t longest = [] {
        std::size_t most = 1;
        for (const auto& marker : discourseMarkers()) {
            most = std::max(most, RuleText::splitAtSpaces(marker).size());
        }
        return most;
    }();
    return longest;
}

// A correction that opens with one of these reads as a new clause rather than a replacement for a
// word, so "he left, actually we all did" stays as spoken.
const WordSet& clauseOpeners() {
    static const WordSet words{"it",   "it's",   "its",     "i",     "i'm",    "im",
                               "we",   "we're",  "he",      "she",   "they",   "they're",
                               "that", "that's", "this",    "you",   "you're", "and",
                               "but",  "so",     "because", "there", "there's"};
    return words;
}

// Shows when both sides bring their own determiner, where replacing just the last word would leave
// two of them.
const WordSet& determiners() {
    static const WordSet words{"the", "a",     "an",  "my",   "our",  "your",  "his",
                               "her", "their", "its", "this", "that", "these", "those"};
    return words;
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Clauses between commas, trimmed of spaces and tabs; empty clauses kept. A comma with a digit
// on both sides is a digit-group separator and stays inside its clause.
std::vector<std::string> splitClauses(std::string_view text) {
    std::vector<std::string> clauses;
    std::size_t start = 0;
    // Runs one step past the last byte so that the final clause is added too, even when it is
    // empty: "a," gives two clauses.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size()) {
            clauses.emplace_back(RuleText::trimSpacesAndTabs(text.substr(start)));
        } else if (text[i] == ',') {
            const bool inNumber = i > 0 && i + 1 < text.size() && isAsciiDigit(text[i - 1]) &&
                                  isAsciiDigit(text[i + 1]);
            if (!inNumber) {
                clauses.emplace_back(RuleText::trimSpacesAndTabs(text.substr(start, i - start)));
                start = i + 1;
            }
        }
    }
    return clauses;
}

std::vector<std::string> normalisedWords(std::string_view text) {
    std::vector<std::string> out;
    for (const auto piece : RuleText::splitAtSpaces(text)) {
        out.push_back(RuleText::wordKey(piece));
    }
    return out;
}

// The keys of a clause's words, each made when first asked for: a clause may run over several
// sentences while most checks read only its last words.
class ClauseKeys {
public:
    // The pieces are views, so the clause must outlive this object. keys_ gets its full size here
    // and never grows, which keeps references from operator[] valid while other keys are made.
    explicit ClauseKeys(std::string_view clause)
        : pieces_(RuleText::splitAtSpaces(clause))
        , keys_(pieces_.size())
        , made_(pieces_.size(), false) {}

    std::size_t size() const { return pieces_.size(); }
    std::string_view piece(std::size_t i) const { return pieces_[i]; }
    const std::vector<std::string_view>& pieces() const { return pieces_; }

    const std::string& operator[](std::size_t i) {
        if (!made_[i]) {
            keys_[i] = RuleText::wordKey(pieces_[i]);
            made_[i] = true;
        }
        return keys_[i];
    }

    const std::vector<std::string>& all() {
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            (*this)[i];
        }
        return keys_;
    }

private:
    std::vector<std::string_view> pieces_;
    std::vector<std::string> keys_;
    std::vector<bool> made_;
};

std::vector<std::string> nonEmpty(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const auto& word : words) {
        if (!word.empty()) {
            out.push_back(word);
        }
    }
    return out;
}

// `cue` points into the static table and stays valid. `rest` holds the words after the cue,
// rejoined with single spaces, and is empty when the cue fills the clause.
struct CueMatch {
    const Cue* cue;
    std::string rest;
};

std::optional<CueMatch> matchCue(std::string_view clause) {
    // Cues have at most three words: only the clause's first three are read (a clause may run
    // over several sentences), the rest only once a cue matched.
    std::vector<std::string> words;
    for (std::size_t i = 0; i < clause.size() && words.size() < 3;) {
        if (clause[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < clause.size() && clause[i] != ' ') {
            ++i;
        }
        words.push_back(RuleText::wordKey(clause.substr(start, i - start)));
    }
    for (const auto& cue : cues()) {
        if (words.size() < cue.words.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t k = 0; k < cue.words.size() && same; ++k) {
            same = words[k] == cue.words[k];
        }
        if (!same) {
            continue;
        }
        const auto pieces = RuleText::splitAtSpaces(clause);
        const std::vector<std::string_view> rest(
            pieces.begin() + static_cast<std::ptrdiff_t>(cue.words.size()), pieces.end());
        return CueMatch{&cue,
                        std::string(RuleText::trimSpacesAndTabs(RuleText::joined(rest, " ")))};
    }
    return std::nullopt;
}

// A word of a number: a number or ordinal word, or figures ("25", "1,000", "$12.50", "3:30").
bool isNumberToken(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    if (SpokenNumbers::numberWords().count(key) > 0 ||
        SpokenNumbers::ordinalWords().count(key) > 0) {
        return true;
    }
    // One leading dollar sign is passed over, and the figures must then begin and end with a
    // digit: "$12.50" passes, "12km" does not.
    if (key.front() == '$') {
        key.remove_prefix(1);
    }
    if (key.empty() || !isAsciiDigit(key.front()) || !isAsciiDigit(key.back())) {
        return false;
    }
    for (const char c : key) {
        if (!isAsciiDigit(c) && c != ',' && c != '.' && c != ':') {
            return false;
        }
    }
    return true;
}

bool isSign(std::string_view key) {
    return key == "minus" || key == "negative";
}

// Where the number that ends right before `end` starts: back over number words, an "and"
// between two of them ("one hundred and five") and a sign before them. A number never opens
// with "oh" or "and".
template <typename Keys>
std::size_t numberStart(Keys& keys, std::size_t end) {
    // For "one hundred and five" with end at 4, "five" moves start to 3, "and" is taken because
    // "hundred" stands before it, and the walk ends at 0. The `start < end` test refuses an "and"
    // directly before `end`, where no number follows it.
    std::size_t start = end;
    while (start > 0) {
        if (isNumberToken(keys[start - 1])) {
            --start;
        } else if (keys[start - 1] == "and" && start >= 2 && start < end &&
                   isNumberToken(keys[start - 2])) {
            --start;
        } else {
            break;
        }
    }
    while (start < end && (keys[start] == "oh" || keys[start] == "and")) {
        ++start;
    }
    if (start < end && start > 0 && isSign(keys[start - 1])) {
        --start;
    }
    return start;
}

// How many words the number that opens the keys has (0 when they open with none).
std::size_t leadingNumber(const std::vector<std::string>& keys) {
    // The sign is counted in the result but is no number by itself: "minus five" gives 2, "minus"
    // alone gives 0.
    const std::size_t begin = !keys.empty() && isSign(keys[0]) ? 1 : 0;
    std::size_t end = begin;
    while (end < keys.size() &&
           (isNumberToken(keys[end]) || (keys[end] == "and" && end > 0 && end + 1 < keys.size() &&
                                         isNumberToken(keys[end + 1])))) {
        ++end;
    }
    // numberStart walks back over the same words; unless it reaches 0, they do not form one number
    // from the first word on.
    return end > begin && numberStart(keys, end) == 0 ? end : 0;
}

// What a correction that is, or opens with, a number does to a clause ending in or right after
// a number: "scale to twenty five nodes" corrected by "thirty" is "scale to thirty nodes", never
// "scale to twenty five thirty". Nothing when the rule does not apply; `undecided` when it
// applies but cannot tell what the correction replaces.
struct NumberCorrection {
    std::optional<std::string> clause;
    bool undecided = false;
};

NumberCorrection correctNumber(ClauseKeys& previous, const std::string& correction,
                               const std::vector<std::string>& corrected) {
    const auto& pieces = previous.pieces();
    const std::size_t n = previous.size();
    const std::size_t lead = leadingNumber(corrected);
    const auto rebuilt = [&pieces](std::size_t keep, std::string tail) {
        const std::vector<std::string_view> head(
            pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(keep));
        const std::string kept = RuleText::joined(head, " ");
        return kept.empty() ? tail : kept + " " + tail;
    };
    // A correction never drops the sign of the number it corrects ("minus five, I mean six"
    // stays as spoken).
    const bool unsignedCorrection = lead == 0 || !isSign(corrected[0]);
    // The clause ends in a number: for "scale to twenty five" corrected by "thirty", start is 2,
    // two words are kept, and "scale to thirty" comes out.
    if (n > 0 && isNumberToken(previous[n - 1])) {
        const std::size_t start = numberStart(previous, n);
        if (lead > 0 && isSign(previous[start]) && unsignedCorrection) {
            return {std::nullopt, true};
        }
        // A correction with no number at its front falls past this. A single number word then goes
        // to the plain rule, so "at five" corrected by "noon" becomes "at noon", while a longer
        // number is undecided.
        if (lead > 0) {
            return {rebuilt(start, correction), false};
        }
        // A word correcting part of a number of several words ("twenty five, I mean noon").
        return {std::nullopt, n - start >= 2};
    }
    if (lead == 0) {
        return {};
    }
    // One word follows the number, such as its unit. In "scale to twenty five nodes" n is 5 and
    // start is 2; "thirty" takes over "nodes" from the old clause, while "thirty nodes" brings its
    // own, which must not be doubled.
    if (n >= 2 && isNumberToken(previous[n - 2])) {
        const std::size_t start = numberStart(previous, n - 1);
        if (isSign(previous[start]) && unsignedCorrection) {
            return {std::nullopt, true};
        }
        if (lead == corrected.size()) {
            return {rebuilt(start, correction + " " + std::string(pieces[n - 1])), false};
        }
        if (lead + 1 == corrected.size() && corrected.back() == previous[n - 1]) {
            return {rebuilt(start, correction), false};
        }
        return {std::nullopt, true};
    }
    // A number further back may be the one meant, so replacing the last word would be a guess:
    // "five nodes in Rome" corrected by "six" stays as spoken.
    for (const auto& key : previous.all()) {
        if (isNumberToken(key)) {
            return {std::nullopt, true};
        }
    }
    return {};
}

std::string capitalisedIfLowercase(const std::string& text) {
    const int32_t first = RuleText::codePointAt(text, 0);
    if (first >= 0 && text::isLowercase(first)) {
        return text::capitalizingFirst(text);
    }
    return text;
}

// Empty clauses are dropped here, and doubled or trailing commas go with them.
std::string joinNonEmpty(const std::vector<std::string>& clauses) {
    std::vector<std::string_view> kept;
    for (const auto& clause : clauses) {
        const auto trimmedClause = RuleText::trimSpacesAndTabs(clause);
        if (!trimmedClause.empty()) {
            kept.push_back(trimmedClause);
        }
    }
    return RuleText::joined(kept, ", ");
}

} // namespace

std::string SelfCorrectionResolver::resolve(std::string_view text) const {
    std::string current(text);
    if (current.find(',') == std::string::npos) {
        return current;
    }
    for (int pass = 0; pass < 6; ++pass) {
        auto next = correctOnce(current);
        if (!next || *next == current) {
            break;
        }
        current = std::move(*next);
    }
    return current;
}

std::optional<std::string> SelfCorrectionResolver::correctOnce(std::string_view text) {
    const auto clauses = splitClauses(text);
    if (clauses.size() < 2) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < clauses.size(); ++i) {
        const auto cue = matchCue(clauses[i]);
        if (!cue || clauses[i - 1].empty()) {
            continue;
        }
        std::string correction = cue->rest;
        std::size_t correctionIndex = i;
        if (cue->cue->needsNextClause && !correction.empty()) {
            continue;
        }
        if (correction.empty()) {
            if (i + 1 >= clauses.size() || clauses[i + 1].empty()) {
                continue;
            }
            correction = clauses[i + 1];
            correctionIndex = i + 1;
        }
        // Starting past correctionIndex rather than i keeps a correction taken from the next
        // clause from appearing twice.
        std::vector<std::string> after(
            clauses.begin() + static_cast<std::ptrdiff_t>(correctionIndex + 1), clauses.end());
        // Returns before the checks below, which concern replacing a word or number. "It is late.
        // Go home, scratch that, stay here" is cut back to "It is late." and becomes "It is late.
        // Stay here"; with no sentence end before the cue, the whole head goes.
        if (cue->cue->discardsSentence) {
            std::vector<std::string> headClauses(clauses.begin(),
                                                 clauses.begin() + static_cast<std::ptrdiff_t>(i));
            const std::string head = RuleText::joined(headClauses, ", ");
            const auto end = head.find_last_of(".!?");
            const std::string kept = end == std::string::npos
                                         ? std::string()
                                         : std::string(RuleText::trimSpacesAndTabs(
                                               std::string_view(head).substr(0, end + 1)));
            std::string result =
                kept.empty() ? correction : kept + " " + capitalisedIfLowercase(correction);
            const std::string tail = joinNonEmpty(after);
            if (!tail.empty()) {
                result += ", " + tail;
            }
            return result;
        }
        if (const auto nested = matchCue(correction); nested && !nested->cue->discardsSentence &&
                                                      !nested->cue->needsNextClause &&
                                                      !nested->rest.empty()) {
            correction = nested->rest;
        }
        // If the correction still opens with a cue, putting it in would write the cue's own words
        // into the result, so this cue is passed over.
        if (matchCue(correction)) {
            continue;
        }
        ClauseKeys previous(clauses[i - 1]);
        const auto corrected = normalisedWords(correction);
        if (previous.size() <= longestDiscourseMarker() &&
            discourseMarkers().count(RuleText::joined(previous.all(), " ")) > 0) {
            continue;
        }
        if (!corrected.empty() && clauseOpeners().count(corrected.front()) > 0) {
            continue;
        }
        std::vector<std::string> rebuilt(clauses.begin(),
                                         clauses.begin() + static_cast<std::ptrdiff_t>(i - 1));
        // Must come before the plain rule, which replaces one word and would turn "twenty five"
        // corrected by "thirty" into "twenty thirty".
        if (const auto number = correctNumber(previous, correction, corrected);
            number.clause || number.undecided) {
            if (number.undecided) {
                continue;
            }
            rebuilt.push_back(*number.clause);
            rebuilt.insert(rebuilt.end(), after.begin(), after.end());
            return joinNonEmpty(rebuilt);
        }
        const auto p = nonEmpty(previous.all());
        const auto c = nonEmpty(corrected);
        if (p.size() >= 2 && c.size() >= 2) {
            bool determinerInPrevious = false;
            for (const auto& word : p) {
                determinerInPrevious = determinerInPrevious || determiners().count(word) > 0;
            }
            // The plain rule would repeat words here: "the red car" corrected by "blue car" would
            // become "the red blue car".
            if (p.back() == c.back() ||
                (determiners().count(c.front()) > 0 && determinerInPrevious)) {
                continue;
            }
        }
        // The plain rule replaces the last word: "meet on Monday" corrected by "Tuesday" gives
        // "meet on Tuesday", and a clause of one word is replaced whole. pop_back has a word to
        // take, because the trimmed clause was found non-empty above.
        auto previousPieces = RuleText::splitAtSpaces(clauses[i - 1]);
        previousPieces.pop_back();
        const std::string shortened = RuleText::joined(previousPieces, " ");
        rebuilt.push_back(shortened.empty() ? correction : shortened + " " + correction);
        rebuilt.insert(rebuilt.end(), after.begin(), after.end());
        return joinNonEmpty(rebuilt);
    }
    return std::nullopt;
}

} // namespace orlune
