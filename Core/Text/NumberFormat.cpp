#include "Core/Text/NumberFormat.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace orlune::text {

namespace {

template <typename T>
std::string integerText(T v) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    return std::string(buffer.data(), result.ptr);
}

std::string fixedText(double v, int decimals) {
    // Large enough for the widest double (309 integer digits), a sign, a point and the decimals.
    std::vector<char> buffer(static_cast<std::size_t>(decimals) + 320);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

// Adds one unit in the last place to a magnitude written in ASCII digits and at most one ".".
void incrementLastDigit(std::string& digits) {
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] == '.') {
            continue;
        }
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

// std::to_chars rounds an exact tie to even; ties go away from zero here. A double is a tie at
// `decimals` places only when its exact expansion stops at the next place with a 5. A double
// m * 2^e has at most -e fraction digits, so printing that many shows the exact expansion.
bool isTie(double magnitude, int decimals) {
    const auto next = fixedText(magnitude, decimals + 1);
    if (magnitude == 0.0 || next.back() != '5') {
        return false;
    }
    const int exactPlaces = std::clamp(52 - std::ilogb(magnitude), decimals + 1, 1100);
    const auto exact = fixedText(magnitude, exactPlaces);
    const auto tail = exact.size() - static_cast<std::size_t>(exactPlaces - decimals - 1);
    return exact[tail - 1] == '5' && std::all_of(exact.begin() + static_cast<std::ptrdiff_t>(tail),
                                                 exact.end(), [](char c) { return c == '0'; });
}

} // namespace

std::string formatInteger(std::int64_t v) {
    return integerText(v);
}

std::string formatUnsigned(std::uint64_t v) {
    return integerText(v);
}

std::string formatFixed(double v, int decimals) {
    decimals = std::clamp(decimals, 0, 100);
    if (!std::isfinite(v)) {
        return "0";
    }
    const double magnitude = std::fabs(v);
    if (!isTie(magnitude, decimals)) {
        return fixedText(v, decimals);
    }
    auto digits = fixedText(magnitude, decimals + 1);
    digits.pop_back();
    if (!digits.empty() && digits.back() == '.') {
        digits.pop_back();
    }
    incrementLastDigit(digits);
    return std::signbit(v) ? "-" + digits : digits;
}

std::string formatShortest(double v) {
    if (!std::isfinite(v)) {
        return "0";
    }
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    return std::string(buffer.data(), result.ptr);
}

namespace {

std::string_view withoutPlus(std::string_view s) {
    // A leading "+" is accepted as a sign; "+-1" stays garbage.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') {
        s.remove_prefix(1);
    }
    return s;
}

} // namespace

std::optional<std::int64_t> parseInteger(std::string_view s) {
    s = withoutPlus(s);
    std::int64_t v = 0;
    const auto* end = s.data() + s.size();
    const auto result = std::from_chars(s.data(), end, v);
    if (s.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> parseDouble(std::string_view s) {
    s = withoutPlus(s);
    double v = 0;
    const auto* end = s.data() + s.size();
    const auto result = std::from_chars(s.data(), end, v, std::chars_format::general);
    if (s.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

} // namespace orlune::text
