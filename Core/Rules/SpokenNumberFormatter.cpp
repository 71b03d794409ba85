#include "Core/Rules/SpokenNumberFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Rules/WordStretches.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {

namespace {

const CaselessRegex& runExpression() {
    static const CaselessRegex expression("\\b(?:" + SpokenNumbers::runPattern() + ")\\b");
    return expression;
}

bool isNumberWord(std::u16string_view word) {
    static const WordStretches::Words words(SpokenNumbers::numberWords());
    return words.contains(word);
}

} // namespace

std::string SpokenNumberFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenNumberFormatter::format(const icu::UnicodeString& text) const {
    return WordStretches::format(
        text, [](std::u16string_view word) { return word == u"and" || isNumberWord(word); },
        WordStretches::isSpaceOrHyphen, isNumberWord, formatEveryPosition);
}

icu::UnicodeString SpokenNumberFormatter::formatEveryPosition(const icu::UnicodeString& text) {
    return runExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const auto& whole = match.range();
            const auto value = SpokenNumbers::parseCardinal(
                SpokenNumbers::tokens(text::toUtf8(source, whole.start, whole.length)));
            if (!value || *value < minimumValue) {
                return icu::UnicodeString(source, whole.start, whole.length);
            }
            return text::toUtf16(grouped(*value));
        });
}

std::string SpokenNumberFormatter::grouped(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? 0 : value);
    if (digits.size() < 4) {
        return digits;
    }
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && i >= lead && (i - lead) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace orlune
