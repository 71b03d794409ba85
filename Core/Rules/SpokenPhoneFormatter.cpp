#include "Core/Rules/SpokenPhoneFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Rules/WordStretches.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {

namespace {

const CaselessRegex& phoneExpression() {
    static const CaselessRegex expression = [] {
        const std::string digit = "(?:zero|oh|one|two|three|four|five|six|seven|eight|nine)";
        return CaselessRegex("\\b" + digit + "(?:[ \\t-]+" + digit + "){6,}\\b");
    }();
    return expression;
}

std::string digitsText(const std::vector<int>& digits, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count && i < digits.size(); ++i) {
        out.push_back(static_cast<char>('0' + digits[i]));
    }
    return out;
}

bool isDigitWord(std::u16string_view word) {
    return word == u"zero" || word == u"oh" || word == u"one" || word == u"two" ||
           word == u"three" || word == u"four" || word == u"five" || word == u"six" ||
           word == u"seven" || word == u"eight" || word == u"nine";
}

} // namespace

std::string SpokenPhoneFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenPhoneFormatter::format(const icu::UnicodeString& text) const {
    return WordStretches::format(text, isDigitWord, WordStretches::isSpaceOrHyphen, isDigitWord,
                                 formatEveryPosition);
}

icu::UnicodeString SpokenPhoneFormatter::formatEveryPosition(const icu::UnicodeString& text) {
    return phoneExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const auto& whole = match.range();
            std::vector<int> digits;
            for (const auto& token :
                 SpokenNumbers::tokens(text::toUtf8(source, whole.start, whole.length))) {
                if (const auto it = SpokenNumbers::units().find(token);
                    it != SpokenNumbers::units().end()) {
                    digits.push_back(static_cast<int>(it->second));
                }
            }
            return text::toUtf16(formatDigits(digits));
        });
}

std::string SpokenPhoneFormatter::formatDigits(const std::vector<int>& digits) {
    // Built by appending: GCC 12 at -O3 misreports `"(" + std::string` as overlapping.
    std::string out;
    if (digits.size() == 7) {
        out.append(digitsText(digits, 0, 3)).append("-").append(digitsText(digits, 3, 4));
    } else if (digits.size() == 10) {
        out.append("(").append(digitsText(digits, 0, 3)).append(") ");
        out.append(digitsText(digits, 3, 3)).append("-").append(digitsText(digits, 6, 4));
    } else if (digits.size() == 11 && digits.front() == 1) {
        out.append("1 (").append(digitsText(digits, 1, 3)).append(") ");
        out.append(digitsText(digits, 4, 3)).append("-").append(digitsText(digits, 7, 4));
    } else {
        out = digitsText(digits, 0, digits.size());
    }
    return out;
}

} // namespace orlune
