#include "Core/Rules/SpokenPhoneFormatter.hpp"

#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {

namespace {

const text::Regex& phoneExpression() {
    static const text::Regex expression = [] {
        const std::string digit = "(?:zero|oh|one|two|three|four|five|six|seven|eight|nine)";
        return text::Regex("\\b" + digit + "(?:[ \\t-]+" + digit + "){6,}\\b",
                           text::Regex::caseInsensitive);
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

} // namespace

std::string SpokenPhoneFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenPhoneFormatter::format(const icu::UnicodeString& text) const {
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
    if (digits.size() == 7) {
        return digitsText(digits, 0, 3) + "-" + digitsText(digits, 3, 4);
    }
    if (digits.size() == 10) {
        return "(" + digitsText(digits, 0, 3) + ") " + digitsText(digits, 3, 3) + "-" +
               digitsText(digits, 6, 4);
    }
    if (digits.size() == 11 && digits.front() == 1) {
        return "1 (" + digitsText(digits, 1, 3) + ") " + digitsText(digits, 4, 3) + "-" +
               digitsText(digits, 7, 4);
    }
    return digitsText(digits, 0, digits.size());
}

} // namespace orlune
